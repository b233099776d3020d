// Quitting while "Upload All" runs, through the real window: the close box, File > Quit and its Ctrl+Q key alike.
// The window first saves what the user changed, then waits with its controls disabled until its running uploads
// have answered (against pyftpdlib holding each upload's final reply); uploads not started yet are dropped and their
// calendars keep their dates. A second quit while it waits changes nothing.
#include "tests/app/publish/publish_fixture.h"

#include "app/startup/window_quit.h"
#include "app/window/menubar1.h"
#include "common/stored_dates.h"
#include "platform/files/file_times.h"
#include "support/ftp_test_server.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace publishtest;
using testsupport::FtpServerOnPort21;
using testsupport::FtpTestServer;

namespace {

// The date the calendars held before the run: their files are newer, so they are due.
constexpr double kOldDate = 12345;

struct QuitRequest
{
    const char* name;
    std::function<void(orrimo::Window1&)> ask;
};

const QuitRequest kQuitRequests[] = {
    {"the close box", [](orrimo::Window1& w) { w.close(); }},
    {"File > Quit", [](orrimo::Window1& w) { w.menuBar1()->item(QStringLiteral("FileQuit"))->trigger(); }},
    {"Ctrl+Q", [](orrimo::Window1& w) { QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier); }},
};

// The preferences file's inode: a save replaces the file, so a new inode tells that the window saved.
ino_t prefsInode()
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(startuptest::prefsPath()).constData(), &st) == 0 ? st.st_ino : 0;
}

QString storedEntry(const char* dictionary, int key)
{
    plist file{platform::FolderItem(startuptest::prefsPath())};
    return file.root->child(QString::fromLatin1(dictionary))->GetString(QString::number(key));
}

double fileTime(const QString& uploadName)
{
    return double(
        platform::FolderItem(QDir::homePath() + QStringLiteral("/cals/") + uploadName + QStringLiteral(" file.ics"))
            .ModificationTime());
}

// A shown window whose configuration "Alpha" publishes `count` calendars by FTP (passive mode) to `ftp`, every
// calendar due with kOldDate stored; quits are counted.
struct QuitScene
{
    PublishWindow w{{QStringLiteral("Alpha")}};
    int quits = 0;

    QuitScene(const FtpTestServer& ftp, int count)
    {
        for (int i = 1; i <= count; ++i)
            w.addCalendar(QStringLiteral("cal%1").arg(i));
        w.enterUploadTab(); // first: leaving the Configs tab stores its empty fields
        w->server[0] = ftp.host();
        w->login[0] = ftp.user();
        w->password[0] = ftp.password();
        w->path[0] = QString();
        w->passive[0] = true;
        w->protocole[0] = 0;
        w->Timeout[0] = 20;
        w->ToBePublish[0] = QString(count, QLatin1Char('T'));
        for (int r = 1; r <= count; ++r)
            orrimo::SetCalendarUploadTime(*w, r, kOldDate);
        w->SavePrefs();
        w->showpublish();
        w->setQuitFunction([this] { ++quits; });
        w->show();
        QApplication::setActiveWindow(&*w);
    }

    bool waiting() { return w->isVisible() && !w->content()->isEnabled() && quits == 0; }
};

} // namespace

// Fault: the window ended at once, before its uploads had answered, and the upload not started yet went on after it.
TEST(UploadQuit, TheWindowEndsOnlyOnceItsRunningUploadsHaveAnswered)
{
    int hostByte = 1;
    for (const QuitRequest& request : kQuitRequests) {
        SCOPED_TRACE(request.name);
        testsupport::TempHome home;
        const QString release = home.path() + QStringLiteral("/release");
        FtpTestServer::Options options;
        options.holdStoreReplyUntil = release;
        auto ftp = FtpServerOnPort21(QStringLiteral("127.0.61.%1").arg(hostByte++), options);
        ASSERT_TRUE(ftp->isRunning());
        // Four uploads run at once to one account; the fifth waits for room.
        QuitScene scene(*ftp, 5);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&*scene.w));
        scene.w.uploadButton()->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return ftp->uploadEnds().size() == 4; }, 20000))
            << ftp->uploadEnds().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(orrimo::Globals::uploadQueue.Waiting(), 1);
        auto* subject = scene.w->control<QLineEdit>(QStringLiteral("Subject"));
        subject->setFocus();
        subject->selectAll();
        QTest::keyClicks(subject, QStringLiteral("Edited while uploading"));

        request.ask(*scene.w);
        EXPECT_TRUE(scene.waiting());
        EXPECT_EQ(scene.w.messageLine(), orrimo::kWaitingForUploads);
        EXPECT_EQ(orrimo::Globals::uploadQueue.Waiting(), 0) << "the upload not started yet is dropped";
        EXPECT_EQ(storedEntry("Email_Subject", 1), QStringLiteral("Edited while uploading")) << "saved first";
        const ino_t saved = prefsInode();

        // A second request while it waits changes nothing: no save, no end.
        request.ask(*scene.w);
        EXPECT_TRUE(scene.waiting());
        EXPECT_EQ(prefsInode(), saved);

        startuptest::writeBytes(release, "go");
        ASSERT_TRUE(testsupport::waitUntil([&] { return scene.quits == 1; }, 20000));
        EXPECT_FALSE(scene.w->isVisible());
        for (int i = 1; i <= 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(startuptest::readBytes(ftp->root() + QStringLiteral("/cal%1.ics").arg(i)), kCalendarCopy);
            EXPECT_EQ(storedEntry("CalendarDate", i), StoredDateText(fileTime(QStringLiteral("cal%1").arg(i))));
        }
        EXPECT_FALSE(QFile::exists(ftp->root() + QStringLiteral("/cal5.ics")));
        EXPECT_EQ(ftp->transcript().filter(QStringLiteral("STOR")).size(), 4);
        EXPECT_EQ(storedEntry("CalendarDate", 5), StoredDateText(kOldDate)) << "the dropped calendar stays due";
        EXPECT_EQ(storedEntry("Email_Subject", 1), QStringLiteral("Edited while uploading"));
    }
}

// Fault: the window ended while the run's notification mail was still being sent, cutting it off.
TEST(UploadQuit, TheWindowWaitsForTheRunsNotificationMail)
{
    testsupport::TempHome home;
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.61.4"));
    ASSERT_TRUE(ftp->isRunning());
    QTcpServer silentMailServer; // takes the connection and says nothing: the mail waits for its greeting
    ASSERT_TRUE(silentMailServer.listen(QHostAddress::LocalHost));
    QuitScene scene(*ftp, 1);
    using namespace orrimo;
    Globals::nbconfigSMTP = 1;
    Globals::ResizeSmtpRules(1);
    Globals::serverSMTP[1] = QStringLiteral("127.0.0.1");
    Globals::portSMTP[1] = silentMailServer.serverPort();
    scene.w->control<QLineEdit>(QStringLiteral("EmailFrom"))->setText(QStringLiteral("publisher@example.org"));
    scene.w->TabPanel1()->setValue(1);
    scene.w.enterUploadTab(); // takes the mail server from its rule
    scene.w->EmailAdress[0] = QStringLiteral("readers@example.org");
    scene.w->EmailChanged[0] = true;
    scene.w->showpublish();

    ASSERT_TRUE(scene.w.uploadAll());
    ASSERT_TRUE(testsupport::waitUntil([&] { return silentMailServer.hasPendingConnections(); }));
    QTcpSocket* mail = silentMailServer.nextPendingConnection();
    scene.w->close();
    EXPECT_TRUE(scene.waiting()) << "the mail is still being sent";

    mail->abort(); // the mail fails, within its own time
    ASSERT_TRUE(testsupport::waitUntil([&] { return scene.quits == 1; }, 10000));
}
