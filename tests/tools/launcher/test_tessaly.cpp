// Tessaly with the real daemon staged in a bundle of its own: the three messages, that it starts the daemon only
// when none runs, and, as a program, that it quits with status 0 about 3 seconds after it opened.
#include "common/process_list.h"
#include "platform/files/bundle.h"
#include "staged_tessaly.h"
#include "support/process_stat.h"
#include "support/wait.h"
#include "tools/launcher/launcher.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using tessaly::Already;

bool daemonRuns()
{
    return processX().findOwnDaemon() > 0;
}
using tessalytest::StagedTessaly;

// Whether `pid` leads its own session: the daemon's detached process does, the process first started does not.
bool leadsItsSession(pid_t pid)
{
    const std::optional<testsupport::ProcessStat> stat = testsupport::ReadProcessStat(pid);
    return stat && stat->session == pid;
}

class TessalyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process list is the machine's: a daemon of another test run must have ended first.
        ASSERT_TRUE(testsupport::waitUntil([] { return !daemonRuns(); }, 60000))
            << "a daemon runs already on this machine";
        platform::SetApplicationFolderForTests(staged.applicationFolder());
        services = tessaly::SystemServices();
        const auto start = services.startDaemon;
        services.startDaemon = [this, start](const QString& path) {
            started.append(path);
            return start(path);
        };
    }
    void TearDown() override { platform::SetApplicationFolderForTests(QString()); }

    // One run of the launcher: its message, with the timer checked to be armed for one shot of 3 s.
    QString run()
    {
        Already window;
        window.quit = [] {};
        tessaly::EventOpen(window, services);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.Timer1()->mode(), platform::Timer::ModeSingle);
        EXPECT_EQ(window.Timer1()->period(), 3000);
        return window.message();
    }

    StagedTessaly staged;
    tessaly::LauncherServices services;
    QStringList started;
};

TEST_F(TessalyTest, StartsTheDaemonOnceThenSeesItRunning)
{
    staged.stage();
    // A bystander whose command line ends in "/Daemon Orrimo" is not the daemon and must not stop the start.
    QProcess decoy;
    decoy.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import time; time.sleep(600)"),
                 staged.applicationFolder() + QStringLiteral("/Daemon Orrimo")});
    ASSERT_TRUE(decoy.waitForStarted(10000));
    processX list;
    ASSERT_TRUE(testsupport::waitUntil([&] { return list.findprocess(QStringLiteral("Daemon Orrimo")); }));

    EXPECT_EQ(run(), tessaly::kStarted);
    ASSERT_EQ(started, QStringList{staged.daemonIn()});
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QList<pid_t> daemons = staged.daemons();
        return daemons.size() == 1 && leadsItsSession(daemons.first()) && daemonRuns();
    })) << "the staged daemon did not detach and keep running";

    EXPECT_EQ(run(), tessaly::kAlreadyRunning);
    EXPECT_EQ(started.size(), 1) << "a second daemon was started";
    EXPECT_EQ(staged.daemons().size(), 1);
}

TEST_F(TessalyTest, ABundleWithoutItsDaemonStartsNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(StagedTessaly&)> damage;
    };
    const Case cases[] = {
        {"no daemon folder",
         [](StagedTessaly& s) { QDir(s.bundle() + QStringLiteral("/Daemon Orrimo")).removeRecursively(); }},
        {"a daemon folder without the executable", [](StagedTessaly& s) { QFile::remove(s.daemonIn()); }},
        {"an executable that cannot be run",
         [](StagedTessaly& s) { QFile::setPermissions(s.daemonIn(), QFileDevice::ReadOwner); }},
        {"the bundle under another name",
         [](StagedTessaly& s) { QDir().rename(s.bundle(), s.bundle(QStringLiteral("Tessaly copy.app"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(staged.bundle()).removeRecursively();
        QDir(staged.bundle(QStringLiteral("Tessaly copy.app"))).removeRecursively();
        staged.stage();
        c.damage(staged);
        started.clear();
        EXPECT_EQ(run(), tessaly::kNotFound);
        EXPECT_TRUE(started.isEmpty());
        EXPECT_TRUE(staged.daemons().isEmpty());
    }
}

TEST_F(TessalyTest, TheTimerQuitsAboutThreeSecondsAfterTheMessage)
{
    Already window;
    int quits = 0;
    window.quit = [&] { ++quits; };
    QElapsedTimer clock;
    clock.start();
    tessaly::EventOpen(window, services); // nothing staged: the not-found message
    ASSERT_EQ(window.message(), tessaly::kNotFound);
    ASSERT_TRUE(testsupport::waitUntil([&] { return quits > 0; }, 10000));
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_EQ(quits, 1);
}

// The staged program itself, as a user starts it: exit status 0 about 3 s after it opened, both when it starts the
// daemon and when it finds it running.
TEST_F(TessalyTest, TheProgramStartsTheDaemonAndQuitsWithZero)
{
    staged.stage();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QProcess tessaly;
        tessaly.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer clock;
        clock.start();
        tessaly.start(staged.tessalyIn(), {});
        ASSERT_TRUE(tessaly.waitForStarted(10000));
        ASSERT_TRUE(tessaly.waitForFinished(20000));
        EXPECT_EQ(tessaly.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tessaly.exitCode(), 0);
        EXPECT_GE(clock.elapsed(), 2900);
        ASSERT_TRUE(testsupport::waitUntil([&] { return staged.daemons().size() == 1; }))
            << "the daemon is not running once";
    }
}

} // namespace
