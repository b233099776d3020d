// "Upload All" into local folders: results known before the action returns, copies that replace the published
// file only once complete, the cases that queue nothing, and a mail server that cannot be reached.
#include "tests/app/publish/publish_fixture.h"

#include "support/smtp_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace publishtest;

class UploadLocalTest : public ::testing::Test
{
protected:
    void useFolder(PublishWindow& w, int c, const QString& path)
    {
        w->protocole[c] = 1;
        w->path[c] = path;
    }
    testsupport::TempHome home;
    QTemporaryDir folder;
};

TEST_F(UploadLocalTest, NoRowsOrNothingDueUploadsNothing)
{
    PublishWindow w({QStringLiteral("A")});
    w.enterUploadTab();
    w.uploadButton()->click(); // returns with the run over
    EXPECT_TRUE(w.uploadButton()->isEnabled());
    EXPECT_EQ(w.messageLine(), QStringLiteral("Nothing to upload..."));
    EXPECT_EQ(w->ToBePublish[0], QString());

    // A row that no configuration marks, with only modified calendars uploaded: not due.
    w.addCalendar(QStringLiteral("one"));
    w->TabPanel1()->setValue(2);
    w.enterUploadTab();
    w->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(true);
    w.uploadButton()->click();
    EXPECT_EQ(w.messageLine(), QStringLiteral("Nothing to upload..."));
    EXPECT_EQ(w->moddate.at(1), 0.0);

    // With every calendar uploaded, it is copied and its time recorded, though it is published nowhere.
    w->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(false);
    w.uploadButton()->click();
    EXPECT_EQ(w.messageLine(), QStringLiteral("Nothing to upload..."));
    EXPECT_NE(w->moddate.at(1), 0.0);
}

TEST_F(UploadLocalTest, ResultsAreMarkedBeforeTheActionReturns)
{
    PublishWindow w({QStringLiteral("Good"), QStringLiteral("Missing")});
    w.addCalendar(QStringLiteral("one"));
    w.addCalendar(QStringLiteral("two"));
    w.enterUploadTab(); // stores the Configs tab first: configure afterwards
    useFolder(w, 0, folder.path() + QLatin1Char('/'));
    useFolder(w, 1, folder.path() + QStringLiteral("/no such folder/"));
    startuptest::writeBytes(folder.path() + QStringLiteral("/one.ics"), "old content");
    w->ToBePublish = {QStringLiteral("TT"), QStringLiteral("FT")};
    w->showpublish();

    w.uploadButton()->click();
    EXPECT_TRUE(w.uploadButton()->isEnabled());
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ(startuptest::readBytes(folder.path() + QStringLiteral("/one.ics")), kCalendarCopy);
    EXPECT_EQ(startuptest::readBytes(folder.path() + QStringLiteral("/two.ics")), kCalendarCopy);
    EXPECT_EQ(orrimo::Globals::nbpublishcal, 3);
    EXPECT_EQ(orrimo::Globals::failed, 1);
    EXPECT_EQ(w->failedorok, (QStringList{QStringLiteral("TT"), QStringLiteral(" F")}));
    EXPECT_TRUE(w.statusShows(1, orrimo::Globals::OKpict));
    EXPECT_EQ(w.grid("CaltoPublish")->CellText(6, 2), QStringLiteral("OK"));
    EXPECT_NE(w->moddate.at(1), 0.0);
    EXPECT_EQ(w->moddate.at(2), 0.0); // failed for "Missing": due again at the next run
    // The copies were made in the program's own private folder.
    EXPECT_TRUE(QFile::exists(home.cacheHome() + QStringLiteral("/Orrimo/tmp/Orrimo/one.ics")));
}

TEST_F(UploadLocalTest, UnreachableMailServerShowsTheMailError)
{
    quint16 closedPort = 0;
    {
        testsupport::SmtpServer probe;
        ASSERT_TRUE(probe.start());
        closedPort = probe.port();
    }
    PublishWindow w({QStringLiteral("A")});
    w.addCalendar(QStringLiteral("one"));
    w.enterUploadTab();
    useFolder(w, 0, folder.path() + QLatin1Char('/'));
    w->ToBePublish[0] = QStringLiteral("T");
    w->EmailAdress[0] = QStringLiteral("someone@example.org");
    w->EmailChanged[0] = true;
    w->showpublish();
    w->control<QLineEdit>(QStringLiteral("EmailSMTP"))->setText(QStringLiteral("127.0.0.1"));
    w->control<QLineEdit>(QStringLiteral("EmailPort"))->setText(QString::number(closedPort));
    w->control<QLineEdit>(QStringLiteral("EmailFrom"))->setText(QStringLiteral("me@example.org"));

    w.uploadButton()->click();
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return w.messageLine() == QStringLiteral("Error when sending email"); }, 10000));
}
