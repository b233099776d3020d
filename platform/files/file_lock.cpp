#include "platform/files/file_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileLock::FileLock(const QString& lockPath, Mode mode)
{
    const QByteArray native = QFile::encodeName(lockPath);
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        m_error = QStringLiteral("Cannot open the lock file %1: %2")
                      .arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    ::fchmod(m_fd, 0600);
    const int operation = mode == Mode::Wait ? LOCK_EX : (LOCK_EX | LOCK_NB);
    int rc;
    do {
        rc = ::flock(m_fd, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_error =
            errno == EWOULDBLOCK
                ? QStringLiteral("The lock file %1 is held by another process").arg(lockPath)
                : QStringLiteral("Cannot lock %1: %2").arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(m_fd);
        m_fd = -1;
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
        if (m_locked)
            ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    m_fd = -1;
    m_locked = false;
}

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

} // namespace platform
