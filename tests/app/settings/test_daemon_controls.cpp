// The daemon controls against the real "Daemon Orrimo", staged in a bundle whose path has spaces: start from the
// window, the status shown by the timer, soft quit through the request file, start again and forced quit. A
// decoy (sleep started with an argv[0] ending in "/Daemon Orrimo") is listed under the daemon's name but is
// neither shown as the daemon nor signalled; a stand-in (sleep copied under the daemon's executable name) passes
// for a daemon, the user's own or another user's. The process list the window reads is the real "ps -axww" kept to this
// test's own processes, so that daemons of other programs on the machine neither show nor get signalled.
#include "tests/app/publish/publish_fixture.h"

#include "app/settings/daemon_controls.h"
#include "app/startup/window_lock.h"
#include "common/process_list.h"
#include "platform/files/user_folders.h"
#include "platform/gui/canvas.h"
#include "platform/timer/timer.h"
#include "support/full_file_system.h"
#include "support/process_stat.h"

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <unistd.h>

namespace {

using publishtest::PublishWindow;

// The pids of running processes whose executable is `path`.
QList<qint64> runningExecutable(const QString& path)
{
    QList<qint64> found;
    for (const qint64 pid : testsupport::ProcessIds())
        if (testsupport::ProcessRunning(pid) && testsupport::ProcessExecutable(pid) == path)
            found.append(pid);
    return found;
}

class DaemonControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_apps = m_dir.path() + QStringLiteral("/Apps With Space");
        const QString folder = m_apps + QStringLiteral("/Orrimo.app/Daemon Orrimo");
        ASSERT_TRUE(QDir().mkpath(folder));
        m_daemon = folder + QStringLiteral("/Daemon Orrimo");
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORRIMO_DAEMON_EXECUTABLE), m_daemon));
        QFile::setPermissions(m_daemon, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        orrimo::SetApplicationFolder([this] { return m_apps; });
        // The real list, kept to this test's lines; the decoy's line first, as when it has the lower pid.
        SetProcessListReader([this] {
            const QStringList lines = ReadProcessListFromPs().split(QLatin1Char('\n'));
            QStringList decoys, others;
            for (int i = 1; i < lines.size(); ++i) {
                if (!lines[i].contains(m_dir.path()))
                    continue;
                (lines[i].contains(QStringLiteral("/decoy/")) ? decoys : others).append(lines[i]);
            }
            return (QStringList{lines.value(0)} + decoys + others).join(QLatin1Char('\n')) + QLatin1Char('\n');
        });
        orrimo::SetAltKeyReader([this] { return m_alt; });
    }

    void TearDown() override
    {
        for (qint64 pid : runningExecutable(m_daemon))
            ::kill(pid_t(pid), SIGKILL);
        stopHelpers();
        SetProcessListReader({});
        orrimo::SetApplicationFolder({});
        orrimo::SetAltKeyReader({});
    }

    void startDecoy()
    {
        m_decoy.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" sleep -- 300"),
                                                    m_dir.path() + QStringLiteral("/decoy/Daemon Orrimo")});
        ASSERT_TRUE(m_decoy.waitForStarted());
        ASSERT_TRUE(testsupport::waitUntil([&] {
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(m_decoy.processId()));
            return cmd.open(QIODevice::ReadOnly) && cmd.readAll().startsWith(QFile::encodeName(m_dir.path()));
        }));
    }

    // A stand-in for a daemon of user `uid`: sleep copied under the daemon's executable name, so that both the
    // process list and /proc/<pid>/exe name it "Daemon Orrimo".
    void startStandIn(uid_t uid)
    {
        const QString folder = m_dir.path() + QStringLiteral("/stand-in");
        const QString executable = folder + QStringLiteral("/Daemon Orrimo");
        if (!QFileInfo::exists(executable)) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), executable));
            // Reachable by the other user too.
            const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::ExeOther;
            for (const QString& path : {m_dir.path(), folder, executable})
                ASSERT_TRUE(QFile::setPermissions(path, open));
        }
        if (uid != ::getuid() && ::getuid() != 0)
            GTEST_SKIP() << "starting another user's process needs root";
        m_standIn.setChildProcessModifier([uid] {
            if (uid != ::getuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
                ::_exit(127);
        });
        m_standIn.start(executable, {QStringLiteral("--"), QStringLiteral("300")});
        ASSERT_TRUE(m_standIn.waitForStarted());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return testsupport::ProcessExecutable(m_standIn.processId()) == executable; }));
        ASSERT_EQ(QFileInfo(QStringLiteral("/proc/%1").arg(m_standIn.processId())).ownerId(), uid);
    }

    void stopHelpers()
    {
        for (QProcess* helper : {&m_decoy, &m_standIn}) {
            if (helper->state() != QProcess::NotRunning) {
                helper->kill();
                helper->waitForFinished(5000);
            }
        }
    }

    QString caption(PublishWindow& w) { return w->control<QPushButton>(QStringLiteral("Tessaly"))->text(); }
    QString message(PublishWindow& w, const char* name)
    {
        return w->control<QLabel>(QString::fromLatin1(name))->text();
    }
    bool captionBecomes(PublishWindow& w, const char* text, int timeoutMs)
    {
        return testsupport::waitUntil([&] { return caption(w) == QLatin1String(text); }, timeoutMs);
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/orrimo daemon controls XXXXXX")};
    QString m_apps;
    QString m_daemon;
    QProcess m_decoy;
    QProcess m_standIn;
    bool m_alt = false;
};

} // namespace

TEST_F(DaemonControls, StartStatusSoftQuitStartAgainAndForcedQuit)
{
    PublishWindow w({QStringLiteral("Only")});
    w.enterUploadTab();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return message(w, "MessageDaemon") == QStringLiteral("The Daemon is not running in background."); }));
    EXPECT_EQ(caption(w), QStringLiteral("Tessaly"));
    w->control<QLineEdit>(QStringLiteral("EmailName"))->setText(QStringLiteral("saved@example.org"));

    // Start: the tab's fields are saved first, then the daemon runs and the next tick shows it.
    w->control<QPushButton>(QStringLiteral("Tessaly"))->click();
    ASSERT_TRUE(captionBecomes(w, "Quit Daemon", 15000)) << message(w, "MessageDaemon2").toStdString();
    EXPECT_EQ(message(w, "MessageDaemon"), QStringLiteral("The Daemon is running in background."));
    EXPECT_FALSE(w->control<gui::Canvas>(QStringLiteral("DaemonP"))->isHidden());
    const QList<qint64> first = runningExecutable(m_daemon);
    ASSERT_EQ(first.size(), 1);
    auto file = std::make_unique<plist>(platform::FolderItem(startuptest::prefsPath()));
    EXPECT_EQ(file->root->child(QStringLiteral("Email_Address"))->GetValue(QStringLiteral("1")),
              QStringLiteral("saved@example.org"));

    // Soft quit: the request file, then the daemon ends by itself at its next check.
    w->control<QPushButton>(QStringLiteral("Tessaly"))->click();
    EXPECT_EQ(message(w, "MessageDaemon2"),
              QStringLiteral("The daemon will quit in few seconds. To force quit, use alt+Quit Daemon"));
    ASSERT_TRUE(captionBecomes(w, "Tessaly", 40000));
    EXPECT_FALSE(testsupport::ProcessRunning(first.first()));
    EXPECT_TRUE(message(w, "MessageDaemon2").isEmpty());
    EXPECT_TRUE(w->control<gui::Canvas>(QStringLiteral("DaemonP"))->isHidden());

    // Start again, with a decoy listed before the daemon; a forced quit ends the daemon and only it.
    w->control<QPushButton>(QStringLiteral("Tessaly"))->click();
    ASSERT_TRUE(captionBecomes(w, "Quit Daemon", 15000));
    const QList<qint64> second = runningExecutable(m_daemon);
    ASSERT_EQ(second.size(), 1);
    startDecoy();
    m_alt = true;
    w->control<QPushButton>(QStringLiteral("Tessaly"))->click();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::ProcessRunning(second.first()); }));
    EXPECT_TRUE(message(w, "MessageDaemon2").isEmpty());
    EXPECT_TRUE(testsupport::ProcessRunning(m_decoy.processId()));

    // Only the decoy is listed now: it bears the daemon's name but is not our daemon, so none is shown running.
    w->TimerStatus_Action();
    EXPECT_EQ(caption(w), QStringLiteral("Tessaly"));
    EXPECT_EQ(message(w, "MessageDaemon"), QStringLiteral("The Daemon is not running in background."));
    // A caption left by a tick from before the daemon ended: the forced quit finds no daemon of ours.
    w->control<QPushButton>(QStringLiteral("Tessaly"))->setText(QStringLiteral("Quit Daemon"));
    w->control<QPushButton>(QStringLiteral("Tessaly"))->click();
    EXPECT_EQ(message(w, "MessageDaemon2"), QStringLiteral("I cannot find the Daemon ID..."));
    EXPECT_TRUE(testsupport::ProcessRunning(m_decoy.processId()));
}

// The status shows the user's own daemon only: a process that merely bears the daemon's name, or another user's
// daemon, is not one the window can stop, and the button stays ready to start the user's own.
TEST_F(DaemonControls, StatusCountsOnlyTheUsersOwnDaemon)
{
    PublishWindow w({QStringLiteral("Only")});
    w.enterUploadTab();
    struct Case
    {
        const char* name;
        std::function<void()> start;
        bool shown;
    };
    const Case cases[] = {
        {"a program named after the daemon", [&] { startDecoy(); }, false},
        {"another user's daemon", [&] { startStandIn(65534); }, false},
        {"the user's own daemon", [&] { startStandIn(::getuid()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        if (HasFatalFailure())
            return;
        w->TimerStatus_Action();
        EXPECT_EQ(caption(w), c.shown ? QStringLiteral("Quit Daemon") : QStringLiteral("Tessaly"));
        EXPECT_EQ(message(w, "MessageDaemon"), c.shown ? QStringLiteral("The Daemon is running in background.")
                                                       : QStringLiteral("The Daemon is not running in background."));
        EXPECT_EQ(w->control<gui::Canvas>(QStringLiteral("DaemonP"))->isHidden(), !c.shown);
        stopHelpers();
    }
}

// A soft quit whose request file cannot be written (the disk is full) says so, and no request is left behind.
TEST_F(DaemonControls, SoftQuitRequestOntoAFullDiskIsReportedAsFailed)
{
    testsupport::FullFileSystem disk(platform::SpecialFolder::Temporary().path());
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    PublishWindow w({QStringLiteral("Only")});
    w.enterUploadTab();
    startStandIn(::getuid()); // taken for the user's daemon: the button offers the soft quit
    w->TimerStatus_Action();
    ASSERT_EQ(caption(w), QStringLiteral("Quit Daemon"));
    disk.fill();
    w->control<QPushButton>(QStringLiteral("Tessaly"))->click();
    EXPECT_EQ(message(w, "MessageDaemon2"),
              QStringLiteral("I cannot stop the daemon... try forced-quit with alt+Quit Daemon"));
    // The filler and the window's own lock, taken at its start; no request file, whole or in part.
    EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".filler"), orrimo::kWindowLockName}));
    EXPECT_TRUE(testsupport::ProcessRunning(m_standIn.processId()));
}

TEST_F(DaemonControls, MissingDaemonIsReportedAfterTheSave)
{
    QFile::remove(m_daemon);
    PublishWindow w({QStringLiteral("Only")});
    w.enterUploadTab();
    w->TimerStatus_Action();
    QFile::remove(startuptest::prefsPath());
    w->control<QPushButton>(QStringLiteral("Tessaly"))->click();
    EXPECT_EQ(message(w, "MessageDaemon2"), QStringLiteral("The Daemon is not find at the correct path."));
    EXPECT_TRUE(QFileInfo::exists(startuptest::prefsPath()));
    EXPECT_TRUE(runningExecutable(m_daemon).isEmpty());
}

TEST_F(DaemonControls, ShowConsoleRunsATerminalFollowingTheDaemonLog)
{
    PublishWindow w({QStringLiteral("Only")});
    w.enterUploadTab();
    QList<QStringList> tried;
    orrimo::SetConsoleLauncher([&](const QString& program, const QStringList& arguments) {
        tried.append(QStringList{program} + arguments);
        return program == QStringLiteral("xterm");
    });
    w->control<QPushButton>(QStringLiteral("ShowConsole"))->click();
    ASSERT_FALSE(tried.isEmpty());
    EXPECT_EQ(tried.last(), (QStringList{"xterm", "-e", "journalctl", "-f", "-t", "Daemon-Orrimo"}));
    EXPECT_TRUE(message(w, "MessageDaemon").isEmpty());

    orrimo::SetConsoleLauncher([](const QString&, const QStringList&) { return false; });
    w->control<QPushButton>(QStringLiteral("ShowConsole"))->click();
    EXPECT_EQ(message(w, "MessageDaemon"),
              QStringLiteral("The Console application is not found in Utilities folder..."));
    orrimo::SetConsoleLauncher({});
}

// The "Modified" column: blank when the file's time is the one recorded at its upload, the modified picture
// otherwise (a failed upload records 0), the failed picture when the file is gone.
TEST_F(DaemonControls, ModifiedColumnFollowsTheFiles)
{
    PublishWindow w({QStringLiteral("Only")});
    const int kept = w.addCalendar(QStringLiteral("kept"));
    const int changed = w.addCalendar(QStringLiteral("changed"));
    const int gone = w.addCalendar(QStringLiteral("gone"));
    auto* local = w.grid("local_ics");
    const auto timeOf = [&](int r) {
        return double(platform::FolderItem(local->CellText(1, r) + local->CellText(2, r)).ModificationTime());
    };
    w->moddate[kept] = timeOf(kept);
    w->moddate[changed] = timeOf(changed) - 5;
    w->moddate[gone] = timeOf(gone);
    QFile::remove(local->CellText(1, gone) + local->CellText(2, gone));
    w.enterUploadTab();
    w->TimerStatus_Action();
    auto* grid = w.grid("CaltoPublish");
    const auto shows = [&](int r, const std::shared_ptr<const orrimo::GridPicture>& p) {
        return grid->CellPicture(5, r).toImage() == p->Pic.toImage();
    };
    EXPECT_TRUE(shows(kept, orrimo::Globals::rienpict));
    EXPECT_TRUE(shows(changed, orrimo::Globals::updatepict));
    EXPECT_TRUE(shows(gone, orrimo::Globals::failedpict));
}
