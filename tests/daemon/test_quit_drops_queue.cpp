// The daemon's soft quit against a pass whose uploads outnumber what the session queue runs at once (pyftpdlib on port
// 21 of 127.0.143.21 holds the reply that ends each upload until the test creates its release file): the uploads
// still waiting in the queue are dropped unstarted, their calendars keeping their dates (due at the next start), and
// the daemon ends once the running ones have answered.
#include "common/calendar_copy.h"
#include "daemon/settings_load.h"
#include "daemon/soft_quit.h"
#include "daemon/upload_pass.h"
#include "daemon_fixture.h"
#include "ftp/session_queue.h"
#include "support/ftp_test_server.h"
#include "support/wait.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace daemontest;
using namespace orrimo::daemon;

namespace {

TEST(SoftQuit, DropsTheQueuedUploadsAndEndsOnceTheRunningOnesAnswered)
{
    testsupport::TempHome home;
    LogRecorder log;
    const QString release = home.path() + QStringLiteral("/release");
    testsupport::FtpTestServer::Options options;
    options.holdStoreReplyUntil = release;
    auto ftp = testsupport::FtpServerOnPort21(QStringLiteral("127.0.143.21"), options);
    ASSERT_TRUE(ftp->isRunning());

    // Twice as many calendars as the queue runs at once to one account.
    constexpr int kRunning = ftp::SessionQueue::kPerServer;
    constexpr int kCalendars = 2 * kRunning;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString calendars = home.path() + QStringLiteral("/Calendars/");
    PrefsSetup setup;
    for (int i = 0; i < kCalendars; ++i) {
        const QString name = QStringLiteral("C%1").arg(i);
        writeBytes(calendars + name + QStringLiteral(".ics"),
                   "BEGIN:VCALENDAR\r\nSUMMARY:" + name.toUtf8() + "\r\nEND:VCALENDAR\r\n");
        setModificationTime(calendars + name + QStringLiteral(".ics"), now - 5000);
        setup.calendars.append({calendars, name + QStringLiteral(".ics"), name, QStringLiteral("100")});
    }
    ConfigSetup site;
    site.server = ftp->host();
    site.path = QStringLiteral("/");
    site.marks = QString(kCalendars, QLatin1Char('T'));
    site.timeout = 60;
    setup.configs = {site};
    writePrefs(setup);

    DaemonHarness h;
    ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
    RunUploadPass(h.g);
    const auto stores = [&] { return ftp->transcript().filter(QStringLiteral("STOR ")).size(); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return stores() == kRunning; }, 30000));
    EXPECT_EQ(h.g.uploadQueue.Waiting(), kCalendars - kRunning);

    writeBytes(h.g.temporaryFolder + QStringLiteral("/QuitDaemon"), "quit");
    WatcherTick(h.g);
    EXPECT_EQ(h.g.uploadQueue.Waiting(), 0);
    EXPECT_EQ(h.g.fichierencours, kRunning);
    EXPECT_EQ(h.quitStatus, -100) << "the daemon ended before its running uploads answered";

    writeBytes(release, QByteArray());
    ASSERT_TRUE(testsupport::waitUntil([&] { return h.quitStatus != -100; }, 30000));
    EXPECT_EQ(h.quitStatus, 0);
    testsupport::drainEvents(200);
    EXPECT_EQ(stores(), kRunning);
    EXPECT_EQ(h.g.fichierencours, 0);
    EXPECT_TRUE(h.g.remoteWrites.empty());
    for (int i = 0; i < kCalendars; ++i) {
        SCOPED_TRACE(i);
        const bool sent = i < kRunning; // the queue starts them in the order the pass handed them over
        EXPECT_EQ(QFileInfo::exists(ftp->root() + QStringLiteral("/C%1.ics").arg(i)), sent);
        EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QString::number(i + 1)),
                  sent ? QString::number(now - 5000) : QStringLiteral("100"));
    }
    EXPECT_EQ(log.lines.last(), QStringLiteral("Orrimo application: Soft quit"));
}

} // namespace
