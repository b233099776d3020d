// "Upload All" into local folders: results known before the action returns, copies that replace the published
// file only once complete and stay readable by the web server, calendars whose upload copy cannot be made, the
// cases that queue nothing, and mail servers that cannot be reached or refuse the mail.
#include "tests/app/publish/publish_fixture.h"

#include "common/calendar_copy.h"
#include "platform/files/file_times.h"
#include "support/smtp_server.h"
#include "support/umask_scope.h"

#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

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
    // The run ends with the reason of the copy that failed, as it does with an FTP upload's.
    EXPECT_EQ(w.messageLine(),
              QStringLiteral("The folder does not exist: ") + folder.path() + QStringLiteral("/no such folder/"));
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

namespace {

mode_t modeOf(const QString& path, bool* isLink = nullptr)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    if (isLink)
        *isLink = S_ISLNK(st.st_mode);
    return st.st_mode & 07777;
}

} // namespace

// The web server reads what Local mode publishes: a file that was 0644 stays 0644 (not the private 0600 of the
// upload copies), and a calendar published through a symbolic link is replaced by the file, run after run,
// without the link's target being written.
TEST_F(UploadLocalTest, PublishedFilesStayReadableAndLinksAreReplaced)
{
    testsupport::UmaskScope mask(022);
    PublishWindow w({QStringLiteral("Local")});
    w.addCalendar(QStringLiteral("one"));
    w.addCalendar(QStringLiteral("two"));
    w.enterUploadTab();
    useFolder(w, 0, folder.path() + QLatin1Char('/'));
    w->ToBePublish[0] = QStringLiteral("TT");
    w->showpublish();
    const QString one = folder.path() + QStringLiteral("/one.ics");
    const QString two = folder.path() + QStringLiteral("/two.ics");
    const QString elsewhere = folder.path() + QStringLiteral("/elsewhere.ics");
    startuptest::writeBytes(one, "old content");
    ASSERT_EQ(::chmod(QFile::encodeName(one).constData(), 0644), 0);
    startuptest::writeBytes(elsewhere, "not a calendar of ours");
    ASSERT_TRUE(QFile::link(elsewhere, two));

    w.uploadButton()->click();
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ(w->failedorok[0], QStringLiteral("TT"));
    EXPECT_TRUE(w.statusShows(2, orrimo::Globals::OKpict));
    bool twoIsLink = true;
    EXPECT_EQ(modeOf(one), mode_t(0644));
    EXPECT_EQ(modeOf(two, &twoIsLink), mode_t(0644));
    EXPECT_FALSE(twoIsLink);
    EXPECT_EQ(startuptest::readBytes(one), kCalendarCopy);
    EXPECT_EQ(startuptest::readBytes(two), kCalendarCopy);
    EXPECT_EQ(startuptest::readBytes(elsewhere), QByteArray("not a calendar of ours"));
    EXPECT_EQ(modeOf(home.cacheHome() + QStringLiteral("/Orrimo/tmp/Orrimo/one.ics")), mode_t(0600));
}

// A Local folder that holds the calendar itself, under its own name: the copy would rewrite the user's calendar
// (its line ends and its time) and make it due again at every run. The copy fails, saying why, and the calendar
// stays byte for byte with its time.
TEST_F(UploadLocalTest, TheCalendarItselfIsNeverTheDestination)
{
    const QString cals = QDir::homePath() + QStringLiteral("/cals/");
    const QString own = cals + QStringLiteral("own.ics");
    const QByteArray text = "BEGIN:VCALENDAR\r\nSUMMARY:mine\r\nEND:VCALENDAR\r\n";
    startuptest::writeBytes(own, text);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(own).constData(), old, 0), 0);
    PublishWindow w({QStringLiteral("Local")});
    orrimo::AppendCalendarRow(*w, cals, QStringLiteral("own.ics"), QStringLiteral("own"));
    w.enterUploadTab();
    useFolder(w, 0, cals);
    w->ToBePublish[0] = QStringLiteral("T");
    w->showpublish();

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        w.uploadButton()->click();
        EXPECT_EQ(w.messageLine(), QStringLiteral("The destination is the calendar itself"));
        EXPECT_EQ(w->failedorok[0], QStringLiteral("F"));
        EXPECT_TRUE(w.statusShows(1, orrimo::Globals::failedpict));
        EXPECT_EQ(startuptest::readBytes(own), text);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    }
}

// A calendar whose upload copy cannot be made fails for the configuration that publishes it: failed mark and
// picture, the reason on the message line, and it stays due, so the next run publishes it once the cause is gone.
TEST_F(UploadLocalTest, CalendarWhoseCopyCannotBeMadeFailsAndStaysDue)
{
    QTemporaryDir other;
    // Each step gets the calendar's path and the folder of the upload copies.
    using Step = std::function<void(const QString& calendar, const QString& copies)>;
    struct Case
    {
        const char* name;
        Step spoil;
        Step repair;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"private temporary folder is a link",
         [&](const QString&, const QString& copies) {
             QDir().mkpath(QFileInfo(copies).path());
             QFile::link(other.path(), copies);
         },
         [](const QString&, const QString& copies) { QFile::remove(copies); }, "symbolic link"},
        {"calendar is not a readable file",
         [](const QString& calendar, const QString&) {
             QFile::remove(calendar);
             ::mkfifo(QFile::encodeName(calendar).constData(), 0644);
         },
         [](const QString& calendar, const QString&) {
             QFile::remove(calendar);
             startuptest::writeBytes(calendar, kCalendar);
         },
         "not a regular file"},
        {"a folder in the way of the copy",
         [](const QString&, const QString& copies) { QDir().mkpath(copies + QStringLiteral("/one.ics/x")); },
         [](const QString&, const QString& copies) { QDir(copies + QStringLiteral("/one.ics")).removeRecursively(); },
         "one.ics"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome caseHome; // a fresh preferences file and private folder for each case
        const QString copies = caseHome.cacheHome() + QStringLiteral("/Orrimo/tmp/Orrimo");
        QTemporaryDir published;
        PublishWindow w({QStringLiteral("Local")});
        w.addCalendar(QStringLiteral("one"));
        w.enterUploadTab();
        useFolder(w, 0, published.path() + QLatin1Char('/'));
        w->ToBePublish[0] = QStringLiteral("T");
        w->showpublish();
        w->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(true);
        const QString calendar = QDir::homePath() + QStringLiteral("/cals/one file.ics");
        c.spoil(calendar, copies);

        w.uploadButton()->click();
        EXPECT_TRUE(w.uploadButton()->isEnabled());
        EXPECT_TRUE(w.messageLine().contains(QString::fromLatin1(c.reasonPart))) << w.messageLine().toStdString();
        EXPECT_EQ(w->failedorok[0], QStringLiteral("F"));
        EXPECT_TRUE(w.statusShows(1, orrimo::Globals::failedpict));
        EXPECT_EQ(w.grid("CaltoPublish")->CellText(6, 1), QStringLiteral("Failed"));
        EXPECT_EQ(orrimo::Globals::failed, 1);
        EXPECT_EQ(w->moddate.at(1), 0.0);
        EXPECT_FALSE(QFile::exists(published.path() + QStringLiteral("/one.ics")));

        // Only modified calendars are uploaded, and the cause is gone: the failed calendar is due again.
        c.repair(calendar, copies);
        w.uploadButton()->click();
        EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
        EXPECT_EQ(w->failedorok[0], QStringLiteral("T"));
        EXPECT_EQ(startuptest::readBytes(published.path() + QStringLiteral("/one.ics")), kCalendarCopy);
    }
}

// Every refusal of the mail server (wrong password, refused sender or recipient, a 4xx or 5xx to DATA or to the
// end of the data) shows the mail error, like a server that cannot be reached; a recipient refused among several
// is reported while the others still get the mail.
TEST_F(UploadLocalTest, MailRefusedByTheServerShowsTheMailError)
{
    struct Case
    {
        const char* name;
        testsupport::SmtpServerOptions options;
        const char* recipients;
        const char* password;
        QStringList delivered; // recipients of the one mail that arrives; empty: no mail arrives
    };
    testsupport::SmtpServerOptions auth, sender, recipient, data4xx, data5xx, message;
    for (auto* o : {&auth, &sender, &recipient, &data4xx, &data5xx, &message}) {
        o->user = QStringLiteral("mailer");
        o->password = QStringLiteral("mailpass");
    }
    sender.rejectSenders = {QStringLiteral("me@example.org")};
    recipient.rejectRecipients = {QStringLiteral("gone@example.org")};
    data4xx.refuseData = QStringLiteral("451 4.3.0 Try again later");
    data5xx.refuseData = QStringLiteral("554 5.7.1 No thanks");
    message.refuseMessage = QStringLiteral("554 5.6.0 Content refused");
    const Case cases[] = {
        {"wrong password", auth, "someone@example.org", "wrong", {}},
        {"refused sender", sender, "someone@example.org", "mailpass", {}},
        {"refused only recipient", recipient, "gone@example.org", "mailpass", {}},
        {"refused one recipient of two",
         recipient,
         "gone@example.org, here@example.org",
         "mailpass",
         {QStringLiteral("here@example.org")}},
        {"DATA refused with 4xx", data4xx, "someone@example.org", "mailpass", {}},
        {"DATA refused with 5xx", data5xx, "someone@example.org", "mailpass", {}},
        {"end of data refused", message, "someone@example.org", "mailpass", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SmtpServer smtp;
        ASSERT_TRUE(smtp.start(c.options)) << smtp.error().toStdString();
        testsupport::TempHome caseHome;
        PublishWindow w({QStringLiteral("A")});
        w.addCalendar(QStringLiteral("one"));
        w.enterUploadTab();
        useFolder(w, 0, folder.path() + QLatin1Char('/'));
        w->ToBePublish[0] = QStringLiteral("T");
        w->EmailAdress[0] = QString::fromLatin1(c.recipients);
        w->EmailChanged[0] = true;
        w->showpublish();
        w->control<QLineEdit>(QStringLiteral("EmailSMTP"))->setText(QStringLiteral("127.0.0.1"));
        w->control<QLineEdit>(QStringLiteral("EmailPort"))->setText(QString::number(smtp.port()));
        w->control<QLineEdit>(QStringLiteral("EmailLogin"))->setText(QStringLiteral("mailer"));
        w->control<QLineEdit>(QStringLiteral("EmailPassword"))->setText(QString::fromLatin1(c.password));
        w->control<QLineEdit>(QStringLiteral("EmailFrom"))->setText(QStringLiteral("me@example.org"));

        w.uploadButton()->click();
        EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return w.messageLine() == QStringLiteral("Error when sending email"); }, 10000))
            << w.messageLine().toStdString();
        const auto mails = smtp.messages();
        if (c.delivered.isEmpty()) {
            EXPECT_TRUE(mails.isEmpty());
        } else {
            ASSERT_EQ(mails.size(), 1);
            EXPECT_EQ(mails[0].rcptTo, c.delivered);
        }
    }
}

// An editor saves by renaming a new file over the calendar, twice within one second, and "Upload All" copies the
// first between the two: the second brings a time within the second of the row's upload date. The next run sees
// another file than the one its copy was made from (another inode, or the same rewritten at another nanosecond)
// and publishes it, with only modified calendars uploaded; the run after that finds nothing to upload. What counts
// is the calendar (its folder and file name), not the row: the row may move in between.
TEST_F(UploadLocalTest, CalendarReplacedWithinTheSecondOfItsCopyIsPublishedByTheNextRun)
{
    const QByteArray second = "BEGIN:VCALENDAR\r\nSUMMARY:second\r\nEND:VCALENDAR\r\n";
    const struct
    {
        const char* name;
        bool renamed;
        long nanoseconds;
    } cases[] = {{"renamed over it, same time to the nanosecond", true, 0},
                 {"renamed over it, later in the same second", true, 900000000},
                 {"rewritten in place, later in the same second", false, 900000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome caseHome;
        QTemporaryDir published;
        PublishWindow w({QStringLiteral("Local")});
        w.addCalendar(QStringLiteral("zero"));
        w.addCalendar(QStringLiteral("one"));
        w.enterUploadTab();
        useFolder(w, 0, published.path() + QLatin1Char('/'));
        w->ToBePublish[0] = QStringLiteral("TT");
        w->showpublish();
        w->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(true);
        const QString calendar = QDir::homePath() + QStringLiteral("/cals/one file.ics");
        const qint64 dated = platform::ModificationStamp(calendar).seconds;

        w.uploadButton()->click();
        ASSERT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
        ASSERT_EQ(startuptest::readBytes(published.path() + QStringLiteral("/one.ics")), kCalendarCopy);
        ASSERT_EQ(w->moddate.at(2), double(dated));

        if (c.renamed) {
            const QString saved = calendar + QStringLiteral(".new");
            startuptest::writeBytes(saved, second);
            ASSERT_TRUE(testsupport::setModificationStamp(saved, dated, c.nanoseconds));
            ASSERT_EQ(::rename(QFile::encodeName(saved).constData(), QFile::encodeName(calendar).constData()), 0);
        } else {
            startuptest::writeBytes(calendar, second);
            ASSERT_TRUE(testsupport::setModificationStamp(calendar, dated, c.nanoseconds));
        }
        // The calendar's row moves up: its upload copy was made from row 2.
        orrimo::RemoveCalendarRow(*w, 1);
        ASSERT_EQ(w.grid("local_ics")->CellText(2, 1), QStringLiteral("one file.ics"));
        w->ToBePublish[0] = QStringLiteral("T");
        w->showpublish();

        w.uploadButton()->click();
        EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
        EXPECT_EQ(startuptest::readBytes(published.path() + QStringLiteral("/one.ics")), CleanCalendarText(second));

        w.uploadButton()->click();
        EXPECT_EQ(w.messageLine(), QStringLiteral("Nothing to upload..."));
    }
}
