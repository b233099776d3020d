#include "platform/files/atomic_save.h"

#include "platform/files/descriptor_write.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

AtomicSave::FailureHook& failureHook()
{
    static AtomicSave::FailureHook hook;
    return hook;
}

// The folder part of a path ("." for a bare name).
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Makes the rename itself durable; a folder that cannot be synced leaves the file in place all the same.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The path that a chain of symbolic links starting at `path` ends at (`path` itself when it is no link); a relative
// link is read from its own folder. False (errno ELOOP) for a chain of more than 40 links.
bool finalTarget(const QString& path, QString* target)
{
    QByteArray current = QFile::encodeName(path);
    for (int hop = 0; hop <= 40; ++hop) {
        struct stat st;
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = QFile::decodeName(current);
            return true;
        }
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(current.constData(), link.data(), size_t(link.size()));
        if (length < 0)
            return false;
        if (length >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        link.truncate(qsizetype(length));
        if (!link.startsWith('/'))
            link.prepend(current.left(current.lastIndexOf('/') + 1));
        current = link;
    }
    errno = ELOOP;
    return false;
}

bool isHexDigits(const char* text, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return text[count] == '\0';
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the entry `name` of the folder open as `dirFd` when it is a regular file of this user whose lock can be
// taken: a save still writing it holds the lock.
void removeWhenUnlocked(int dirFd, const char* name)
{
    struct stat entry;
    if (::fstatat(dirFd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode) ||
        entry.st_uid != ::geteuid())
        return;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(dirFd, name, O_RDONLY | flags);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(dirFd, name, O_WRONLY | flags); // a save replacing a file of mode 0200 gave it that mode
    if (fd < 0)
        return;
    struct stat held;
    if (::fstat(fd, &held) == 0 && sameFile(held, entry) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, entry))
        ::unlinkat(dirFd, name, 0);
    ::close(fd);
}

// Removes the temporary files ".<name>.orrimo-save-<16 hex digits>" in `folder` that are regular files of this
// user and no save holds: what saves killed before their rename left behind.
void removeLeftovers(const QString& folder, const QString& name)
{
    const QByteArray prefix = '.' + QFile::encodeName(name) + AtomicSave::kTemporaryMarker;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* entryName = entry->d_name;
        if (std::strncmp(entryName, prefix.constData(), size_t(prefix.size())) == 0 &&
            isHexDigits(entryName + prefix.size(), 16))
            removeWhenUnlocked(dirFd, entryName);
    }
    ::closedir(dir);
}

} // namespace

void AtomicSave::setFailureHookForTests(FailureHook hook)
{
    failureHook() = std::move(hook);
}

AtomicSave::AtomicSave(const QString& path, int mode, int newFileMode, Kind kind)
    : m_path(path), m_kind(kind), m_target(path), m_mode(mode), m_newFileMode(newFileMode)
{}

AtomicSave::~AtomicSave()
{
    cancel();
}

bool AtomicSave::fail(int error)
{
    if (!m_failed)
        m_error = QString::fromLocal8Bit(std::strerror(error));
    m_failed = true;
    cancel();
    return false;
}

bool AtomicSave::fail(const QString& reason)
{
    if (!m_failed)
        m_error = reason;
    m_failed = true;
    cancel();
    return false;
}

// The preferences file's form: the final target of its links, not read-only, left-overs of killed saves gone. A
// copy into a folder: the left-overs beside its target gone.
bool AtomicSave::prepareTarget()
{
    if (m_kind == Kind::FolderCopy)
        removeLeftovers(folderOf(m_target), m_target.mid(m_target.lastIndexOf(u'/') + 1));
    if (m_kind != Kind::PreferencesFile)
        return true;
    if (!finalTarget(m_path, &m_target))
        return fail(errno);
    const QByteArray native = QFile::encodeName(m_target);
    struct stat st;
    if (::stat(native.constData(), &st) == 0 && (!(st.st_mode & S_IWUSR) || ::access(native.constData(), W_OK) != 0))
        return fail(QStringLiteral("the file is read-only"));
    removeLeftovers(folderOf(m_target), m_target.mid(m_target.lastIndexOf(u'/') + 1));
    return true;
}

bool AtomicSave::createTemporary()
{
    const qsizetype slash = m_target.lastIndexOf(u'/');
    const QString name = m_target.mid(slash + 1);
    // A new file is made with its new-file mode so that the kernel takes the umask off; a fixed mode is set exactly
    // later.
    const mode_t createMode = m_mode == kModeOfReplacedFile ? mode_t(m_newFileMode) : 0600;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString digits =
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        m_temporary =
            QFile::encodeName(m_target.left(slash + 1) + u'.' + name + QLatin1String(kTemporaryMarker) + digits);
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (m_fd >= 0 && lockTemporary())
            return true;
        if (errno != EEXIST)
            break;
    }
    m_temporary.clear();
    return false;
}

// Locks the temporary file just made. Another save's clean-up may have taken its lock first, between its creation
// and this lock: the file is then gone or going, and false sends the caller to another name. On a file system
// without locks the save goes on unlocked: no clean-up can take a lock there either, so none removes its file.
bool AtomicSave::lockTemporary()
{
    const bool locked = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked && errno != EWOULDBLOCK)
        return true;
    struct stat st;
    if (!locked || ::fstat(m_fd, &st) != 0 || st.st_nlink == 0) {
        ::close(m_fd);
        m_fd = -1;
        errno = EEXIST;
        return false;
    }
    // A descriptor of its own, so that the lock outlives the close of the written one until the rename.
    m_lockFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (m_lockFd >= 0)
        return true;
    const int error = errno;
    ::unlink(m_temporary.constData());
    ::close(m_fd);
    m_fd = -1;
    errno = error;
    return false;
}

// The temporary file takes its final mode before any byte is written.
bool AtomicSave::setMode()
{
    if (m_mode != kModeOfReplacedFile)
        return ::fchmod(m_fd, mode_t(m_mode)) == 0;
    // lstat: a symbolic link at the name is replaced, so its target's mode means nothing here.
    struct stat old;
    if (::lstat(QFile::encodeName(m_target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        return ::fchmod(m_fd, old.st_mode & 07777) == 0;
    return true;
}

bool AtomicSave::open()
{
    if (m_fd >= 0 || m_failed)
        return m_fd >= 0;
    if (m_path.isEmpty() || m_path.endsWith(u'/'))
        return fail(EISDIR);
    if (!prepareTarget())
        return false;
    if (!createTemporary())
        return fail(errno);
    if (!setMode())
        return fail(errno);
    m_size = 0;
    return true;
}

bool AtomicSave::write(const QByteArray& bytes)
{
    if (m_failed)
        return false;
    if (m_fd < 0) {
        m_error = QStringLiteral("the file was not open");
        return false;
    }
    if (failureHook() && failureHook()(m_path))
        return fail(ENOSPC);
    if (!WriteAll(m_fd, bytes))
        return fail(errno);
    m_size += bytes.size();
    return true;
}

bool AtomicSave::commit()
{
    if (m_failed)
        return false;
    if (m_fd < 0) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("the file was not open");
        return false;
    }
    if (failureHook() && failureHook()(m_path))
        return fail(ENOSPC);
    // Data and size reach the disk before the name does, or a crash could leave an empty file under the name.
    if (::fsync(m_fd) != 0)
        return fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    // rename(2) replaces the old file, or a symbolic link of that name (never what it points to), in one step.
    if (std::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(errno);
    m_temporary.clear();
    // The rename itself changed the file's inode change time: the file is read only now.
    if (m_lockFd >= 0)
        m_committed = IdentityOfDescriptor(m_lockFd);
    releaseLock();
    syncFolder(folderOf(m_target));
    return true;
}

void AtomicSave::releaseLock()
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

void AtomicSave::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
    releaseLock();
}

bool AtomicSave::writeFile(const QString& path, const QByteArray& bytes, QString* error, int mode, Kind kind,
                           FileIdentity* committed)
{
    AtomicSave save(path, mode, 0666, kind);
    if (save.open() && save.write(bytes) && save.commit()) {
        if (committed)
            *committed = save.committed();
        return true;
    }
    if (error)
        *error = save.errorString();
    return false;
}

} // namespace platform
