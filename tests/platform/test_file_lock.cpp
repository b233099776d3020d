// The preferences lock: two processes exclude each other; the lock file stays, mode 0600.
#include "platform/files/file_lock.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A forked child holds the preferences lock while the parent first fails to take it and then waits
// for it. Two pipes fix the order: one byte on `locked` says the child has its lock, one byte on
// `release` lets it go, so no step depends on sleeping or timing.
TEST(PlatformFileLock, TwoProcessesExcludeEachOther)
{
    QTemporaryDir dir;
    const platform::FolderItem prefs(dir.path() + "/Orrimo 2.plist");
    const QString lockPath = platform::PreferencesLock::lockPathFor(prefs);
    EXPECT_EQ(lockPath, dir.path() + "/Orrimo 2.plist.lock");

    int locked[2], release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through `_exit`, which runs no destructors: the end of the process frees
    // the lock, not the guard, and the child's copy of `dir` does not delete the folder the parent
    // still uses.
    if (child == 0) {
        // The other program: takes the lock, says so, holds it until told to let go.
        platform::PreferencesLock lock(prefs);
        // A child that could not lock sends 'F', so the parent fails at its check instead of
        // waiting for an 'L' that never comes.
        char c = lock.isLocked() ? 'L' : 'F';
        (void)!::write(locked[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(locked[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');

    {
        // This must be TryOnce: the child lets go only after the byte written further down, so a
        // waiting lock here would block for ever.
        platform::PreferencesLock attempt(prefs, platform::FileLock::Mode::TryOnce);
        EXPECT_FALSE(attempt.isLocked());
        EXPECT_TRUE(attempt.heldElsewhere());
        EXPECT_TRUE(attempt.errorString().contains("held by another process"));
    }

    (void)!::write(release[1], "x", 1);
    {
        platform::PreferencesLock waiting(prefs); // blocks until the other process has let go
        EXPECT_TRUE(waiting.isLocked());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));

    // By now both processes have let go, so a successful `stat` shows that releasing the lock
    // leaves its file in place.
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (int fd : {locked[0], locked[1], release[0], release[1]})
        ::close(fd);
}

TEST(PlatformFileLock, ReleasedByTheGuardAndReusable)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/daemon.lock";
    {
        platform::FileLock first(path, platform::FileLock::Mode::TryOnce);
        EXPECT_TRUE(first.isLocked());
    }
    // The first guard's scope has ended; had it kept the lock, this single try would fail at once
    // rather than hang.
    platform::FileLock second(path, platform::FileLock::Mode::TryOnce);
    EXPECT_TRUE(second.isLocked());

    // The parent folder does not exist, so the lock fails without any holder: `heldElsewhere()`
    // separates this from a busy lock.
    platform::FileLock nowhere(dir.path() + "/missing/x.lock");
    EXPECT_FALSE(nowhere.isLocked());
    EXPECT_FALSE(nowhere.heldElsewhere());
    EXPECT_FALSE(nowhere.errorString().isEmpty());
}

// Only a regular file makes a lock: a FIFO, a device, a folder or a link at the lock file's name is a lock that
// cannot be taken, said at once (never waited on), with the reason.
TEST(PlatformFileLock, ALockFileThatIsNotARegularFileIsALockNotTaken)
{
    QTemporaryDir dir;
    const QString lockPath = dir.path() + "/Orrimo 2.plist.lock";
    const QByteArray native = QFile::encodeName(lockPath);
    const struct
    {
        const char* what;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(native.constData(), 0600), 0); },
         "the lock file is not a regular file (a FIFO)"},
        {"device (as /dev/null)", [&] { ASSERT_EQ(::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)), 0); },
         "the lock file is not a regular file (a device)"},
        {"link to a device", [&] { ASSERT_EQ(::symlink("/dev/null", native.constData()), 0); },
         "the lock file is not a regular file (a symbolic link)"},
        {"folder", [&] { ASSERT_TRUE(QDir().mkdir(lockPath)); }, "the lock file is not a regular file (a folder)"},
        {"dangling link", [&] { ASSERT_EQ(::symlink("nowhere", native.constData()), 0); },
         "the lock file is not a regular file (a symbolic link)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // Both modes meet the same item, so a refused attempt must also leave it in place for the
        // next.
        for (auto mode : {platform::FileLock::Mode::Wait, platform::FileLock::Mode::TryOnce}) {
            platform::FileLock lock(lockPath, mode);
            EXPECT_FALSE(lock.isLocked());
            EXPECT_FALSE(lock.heldElsewhere());
            EXPECT_EQ(lock.reason(), c.reason);
            EXPECT_EQ(lock.errorString(), "Cannot lock " + lockPath + ": " + c.reason);
        }
        // All cases share one path, so each clears it for the next. `isDir()` follows links, but
        // none here leads to a folder, and `QFile::remove` takes away the link itself, not its
        // target.
        QFileInfo(lockPath).isDir() ? QDir().rmdir(lockPath) : QFile::remove(lockPath);
    }
}

} // namespace
