/*
 * Takes an exclusive flock in the constructor and gives it up in unlock() or the destructor. The
 * constructor checks the name, opens the file, checks what it opened and only then locks; a
 * failure at any step leaves no descriptor open and the reason in the error texts, so callers test
 * isLocked(). The two derived locks only choose the lock file's path and whether to wait.
 */
#include "platform/files/file_lock.h"

#include "platform/files/regular_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void FileLock::fail(const QString& lockPath, const QString& reason)
{
    m_reason = reason;
    m_error = QStringLiteral("Cannot lock %1: %2").arg(lockPath, reason);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

FileLock::FileLock(const QString& lockPath, Mode mode)
{
    const QByteArray native = QFile::encodeName(lockPath);
    struct stat st;
    // Looked at before the open, so that not even a device's open runs.
    if (::lstat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        fail(lockPath, QStringLiteral("the lock file is ") + NotRegularReason(st.st_mode));
        return;
    }
    // The entry may have changed since the lstat: O_NOFOLLOW refuses a link put there meanwhile,
    // and the fstat below judges the file really opened.
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        fail(lockPath,
             QStringLiteral("the lock file cannot be opened (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    // Mode 0 is no regular file, so a failed fstat ends in the refusal below.
    if (::fstat(m_fd, &st) != 0)
        st.st_mode = 0;
    if (!S_ISREG(st.st_mode)) {
        fail(lockPath, QStringLiteral("the lock file is ") + NotRegularReason(st.st_mode));
        return;
    }
    ::fchmod(m_fd, 0600);
    const int operation = mode == Mode::Wait ? LOCK_EX : (LOCK_EX | LOCK_NB);
    int rc;
    // A signal can interrupt a waiting flock, which is then simply asked for again.
    do {
        rc = ::flock(m_fd, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Only LOCK_NB gives this error, so heldElsewhere() stays false for a Wait lock and for
        // every other failure.
        if (errno == EWOULDBLOCK) {
            m_heldElsewhere = true;
            m_reason = QStringLiteral("the lock is held by another process");
            m_error = QStringLiteral("The lock file %1 is held by another process").arg(lockPath);
            ::close(m_fd);
            m_fd = -1;
        } else {
            fail(lockPath, QStringLiteral("the lock file cannot be locked (%1)")
                               .arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        return;
    }
    m_locked = true;
}

FileLock::~FileLock()
{
    unlock();
}

void FileLock::unlock()
{
    if (m_fd >= 0) {
        // LOCK_UN frees the lock even while a forked child has a copy of the descriptor; close
        // alone would not.
        if (m_locked)
            ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    m_fd = -1;
    m_locked = false;
}

// The flock belongs to the inode, not the name: once the file is deleted and made anew, another
// process can lock the new one while this lock is still held.
bool FileLock::isFileAt(const QString& lockPath) const
{
    struct stat held
    {
    };
    struct stat there
    {
    };
    return m_locked && ::fstat(m_fd, &held) == 0 && ::lstat(QFile::encodeName(lockPath).constData(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

PreferencesLock::PreferencesLock(const FolderItem& preferencesFile, Mode mode)
    : FileLock(lockPathFor(preferencesFile), mode)
{}

QString PreferencesLock::lockPathFor(const FolderItem& preferencesFile)
{
    return preferencesFile.path() + QStringLiteral(".lock");
}

WindowLock::WindowLock(const FolderItem& preferencesFile) : FileLock(lockPathFor(preferencesFile), Mode::TryOnce) {}

QString WindowLock::lockPathFor(const FolderItem& preferencesFile)
{
    // The name is fixed, so preferences files in the same folder share one window lock.
    return preferencesFile.Parent().Child(QStringLiteral("Orrimo.window.lock")).path();
}

} // namespace platform
