// The lock that keeps one daemon per user, checked by the watcher on real files: a lock whose file was removed
// (with its folder or alone) or replaced is taken again on the file now there; when another daemon holds that
// one, this daemon starts no further pass and ends as the soft quit does, once its uploads have reported.
#include "daemon/daemon_lock.h"
#include "daemon/date_store.h"
#include "daemon/settings_load.h"
#include "daemon/soft_quit.h"
#include "daemon_fixture.h"
#include "platform/files/file_lock.h"
#include "platform/timer/timer.h"

#include <functional>
#include <gtest/gtest.h>

using namespace daemontest;
using namespace orrimo::daemon;

namespace {

class LockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrefsSetup setup;
        setup.calendars = {
            {QStringLiteral("/cal/"), QStringLiteral("A.ics"), QStringLiteral("A"), QStringLiteral("100")}};
        ConfigSetup c;
        c.marks = QStringLiteral("T");
        setup.configs = {c};
        writePrefs(setup);
        ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
        ASSERT_TRUE(lock.isLocked()) << lock.errorString().toStdString();
        h.g.lock = &lock;
        h.g.SD = &job;
        job.setMode(platform::Timer::ModeMultiple);
    }

    QString lockPath() const { return h.g.temporaryFolder + QStringLiteral("/daemon.lock"); }

    // Whether the file at the lock's path is locked (by any open file, ours included: flock counts open files).
    bool heldAtItsPath() const
    {
        return QFileInfo::exists(lockPath()) &&
               !platform::FileLock(lockPath(), platform::FileLock::Mode::TryOnce).isLocked();
    }

    testsupport::TempHome home;
    LogRecorder log;
    DaemonHarness h;
    DaemonLock lock{h.g.temporaryFolder};
    platform::Timer job;
};

TEST_F(LockTest, ALockWhoseFileIsGoneIsTakenAgain)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& folder, const QString& lockFile)> remove;
    };
    const Case cases[] = {
        {"the private folder removed", [](const QString& folder, const QString&) { QDir(folder).removeRecursively(); }},
        {"the lock file removed", [](const QString&, const QString& lockFile) { QFile::remove(lockFile); }},
        {"the lock file replaced",
         [](const QString&, const QString& lockFile) {
             QFile::remove(lockFile);
             writeBytes(lockFile, "another file");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        WatcherTick(h.g);
        EXPECT_TRUE(log.lines.isEmpty()); // the lock in place: nothing to do

        c.remove(h.g.temporaryFolder, lockPath());
        EXPECT_FALSE(heldAtItsPath());
        WatcherTick(h.g);
        EXPECT_TRUE(heldAtItsPath());
        EXPECT_TRUE(lock.isStillAtItsPath());
        EXPECT_TRUE(QFileInfo(h.g.copyFolder).isDir());
        EXPECT_EQ(unixMode(h.g.temporaryFolder), 0700);
        EXPECT_EQ(log.lines, QStringList{QStringLiteral("Daemon Orrimo: The lock file ") + lockPath() +
                                         QStringLiteral(" was removed; the lock is taken again")});
        EXPECT_EQ(h.quitStatus, -100);
        EXPECT_EQ(job.mode(), platform::Timer::ModeMultiple);
    }
}

// Another daemon started while the folder was gone and holds the new lock: this one leaves "QuitDaemon" (now
// the other's) alone, runs no further pass, and ends with status 0 once its upload has reported, its dates saved.
TEST_F(LockTest, AnotherDaemonHoldingTheNewLockEndsThisOne)
{
    QDir(h.g.temporaryFolder).removeRecursively();
    ASSERT_FALSE(platform::SpecialFolder::Temporary().isNull());
    platform::FileLock other(lockPath(), platform::FileLock::Mode::TryOnce);
    ASSERT_TRUE(other.isLocked());
    const QString request = h.g.temporaryFolder + QStringLiteral("/QuitDaemon");
    writeBytes(request, "quit");
    SetStoredDate(h.g, 0, 12345);
    h.g.fichierencours = 1;

    WatcherTick(h.g);
    EXPECT_EQ(h.quitStatus, -100);
    EXPECT_EQ(job.mode(), platform::Timer::ModeOff);
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("Daemon Orrimo: The lock file ") + lockPath() +
                                     QStringLiteral(" is held by another process; this daemon ends")});
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QStringLiteral("100"));

    other.unlock(); // whoever holds it now, this daemon has given it up
    h.g.fichierencours = 0;
    WatcherTick(h.g);
    EXPECT_EQ(h.quitStatus, 0);
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QStringLiteral("12345"));
    EXPECT_TRUE(QFileInfo::exists(request));
    EXPECT_EQ(log.lines.size(), 1);
}

} // namespace
