// The preferences lock: two processes exclude each other; the lock file stays, mode 0600.
#include "platform/files/file_lock.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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
    if (child == 0) {
        // The other program: takes the lock, says so, holds it until told to let go.
        platform::PreferencesLock lock(prefs);
        char c = lock.isLocked() ? 'L' : 'F';
        (void)!::write(locked[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(locked[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');

    {
        platform::PreferencesLock attempt(prefs, platform::FileLock::Mode::TryOnce);
        EXPECT_FALSE(attempt.isLocked());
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
    platform::FileLock second(path, platform::FileLock::Mode::TryOnce);
    EXPECT_TRUE(second.isLocked());

    platform::FileLock nowhere(dir.path() + "/missing/x.lock");
    EXPECT_FALSE(nowhere.isLocked());
    EXPECT_FALSE(nowhere.errorString().isEmpty());
}

} // namespace
