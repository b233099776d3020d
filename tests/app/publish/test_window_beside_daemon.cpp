// The window's "Upload All" and the staged "Daemon Orrimo" of the same user publishing one calendar to one server
// folder. The FTP server (pyftpdlib on port 21 of a loopback address of these tests) writes each upload whole and
// holds the reply that ends it until the test creates its release file, so the daemon's upload is still running
// when the user, having written a new version of the calendar, presses "Upload All".
#include "tests/app/publish/publish_fixture.h"

#include "app/publish/upload_lock_waits.h"
#include "common/calendar_copy.h"
#include "tests/daemon/staged_daemon.h"

#include <gtest/gtest.h>

using namespace publishtest;

namespace {

// The window does not write the file while the daemon's upload of it runs: its upload waits for the daemon's to
// answer, then delivers the new version whole, and the run ends as usual.
TEST(WindowBesideDaemon, UploadAllWaitsForTheDaemonsUploadOfTheSameFile)
{
    testsupport::TempHome home;
    const QString release = home.path() + QStringLiteral("/release uploads");
    testsupport::FtpTestServer::Options options;
    options.holdStoreReplyUntil = release;
    auto ftp = testsupport::FtpServerOnPort21(QStringLiteral("127.0.84.20"), options);
    ASSERT_TRUE(ftp->isRunning());
    QDir().mkpath(ftp->root() + QStringLiteral("/pub"));
    const auto stores = [&] { return ftp->transcript().count(QStringLiteral("STOR one.ics")); };
    const auto onServer = [&] { return startuptest::readBytes(ftp->root() + QStringLiteral("/pub/one.ics")); };

    const QByteArray oldText = "BEGIN:VCALENDAR\r\nSUMMARY:old " + QByteArray(4000, 'o') + "\r\nEND:VCALENDAR\r\n";
    const QByteArray newText = "BEGIN:VCALENDAR\r\nSUMMARY:new\r\nEND:VCALENDAR\r\n";
    PublishWindow w({QStringLiteral("Alpha")});
    w.addCalendar(QStringLiteral("one"), oldText);
    w.enterUploadTab();
    configureFtp(*w, 0, *ftp, QStringLiteral("/pub/"));
    w->ToBePublish[0] = QStringLiteral("T");
    w->showpublish();
    ASSERT_TRUE(w->SavePrefs());

    daemontest::DevLogListener log; // the daemon's log lines go to a socket of the test's own
    daemontest::StagedDaemon daemon;
    ASSERT_EQ(daemon.start(log), 0);
    ASSERT_FALSE(daemon.daemons().isEmpty());
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return stores() == 1 && onServer() == CleanCalendarText(oldText); }, 30000));

    const QString calendar = QDir::homePath() + QStringLiteral("/cals/one file.ics");
    startuptest::writeBytes(calendar, newText);
    testsupport::setModificationStamp(calendar, QDateTime::currentSecsSinceEpoch() - 30, 0);
    w.uploadButton()->click();
    EXPECT_EQ(orrimo::UploadsWaitingForLock(), 1);
    testsupport::drainEvents(3 * orrimo::kLockRetryMs);
    EXPECT_EQ(orrimo::UploadsWaitingForLock(), 1);
    EXPECT_EQ(stores(), 1);

    startuptest::writeBytes(release, QByteArray());
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.uploadButton()->isEnabled(); }, 30000));
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ(w->failedorok[0], QStringLiteral("T"));
    EXPECT_EQ(stores(), 2);
    EXPECT_EQ(onServer(), CleanCalendarText(newText));
}

} // namespace
