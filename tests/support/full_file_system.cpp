/*
 * Gives a test a small tmpfs that can be filled to the last byte, emptied again or made read-only.
 * The mounts happen in a mount namespace that the first object creates and later ones share. If
 * any step of the constructor fails, m_skipReason holds the reason and nothing stays mounted.
 * fill() and release() work together through one filler file in the mounted folder.
 */
#include "support/full_file_system.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

namespace {

QString systemError(const char* what)
{
    // Must come right after the failed call, before another one changes errno.
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Moves the calling thread into a mount namespace of its own, once per process, with no mount shared back.
QString enterPrivateMountNamespace()
{
    // The first result is kept, a failure included. unshare moves only the calling thread; threads
    // it starts later inherit the namespace, those already running stay outside.
    static QString failure = [] {
        if (::geteuid() != 0)
            return QStringLiteral("a full file system needs root to mount a tmpfs");
        if (::unshare(CLONE_NEWNS) != 0)
            return systemError("unshare(CLONE_NEWNS) failed");
        // The copied mounts may still pass changes on to the original namespace; making them
        // private from the root down keeps the tmpfs from showing up there.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return systemError("making the mounts private failed");
        return QString();
    }();
    return failure;
}

// Writes `chunk` bytes at a time until the file system refuses.
void writeUntilFull(int fd, qsizetype chunk)
{
    const QByteArray zeros(chunk, '\0');
    for (;;) {
        const ssize_t n = ::write(fd, zeros.constData(), size_t(zeros.size()));
        if (n < 0 && errno == EINTR)
            continue;
        // A short write goes round again; only an error, such as ENOSPC, or a write of 0 bytes
        // ends the loop.
        if (n <= 0)
            return;
    }
}

} // namespace

FullFileSystem::FullFileSystem(const QString& folder, qint64 bytes) : m_folder(folder)
{
    m_skipReason = enterPrivateMountNamespace();
    if (!m_skipReason.isEmpty())
        return;
    if (!QDir().mkpath(folder)) {
        m_skipReason = QStringLiteral("cannot make the folder ") + folder;
        return;
    }
    // For 1048576 bytes this gives "size=1048576,mode=0700"; tmpfs rounds the size up to whole
    // pages.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) !=
        0) {
        m_skipReason = systemError("mounting a tmpfs failed");
        return;
    }
    m_mounted = true;
}

FullFileSystem::~FullFileSystem()
{
    // MNT_DETACH takes the folder out of the tree even while files in it are open, where a plain
    // unmount would fail with EBUSY.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

void FullFileSystem::fill()
{
    const QByteArray filler = QFile::encodeName(m_folder + QStringLiteral("/.filler"));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Whole blocks first, then single bytes for what is left of the last page.
    for (qsizetype chunk : {qsizetype(64 * 1024), qsizetype(4096), qsizetype(1)})
        writeUntilFull(fd, chunk);
    ::close(fd);
}

void FullFileSystem::release()
{
    QFile::remove(m_folder + QStringLiteral("/.filler"));
}

bool FullFileSystem::makeReadOnly()
{
    if (!m_mounted)
        return false;
    // A remount sets the flags anew, so MS_NOSUID and MS_NODEV are repeated to keep them.
    if (::mount(nullptr, QFile::encodeName(m_folder).constData(), nullptr,
                MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
        m_skipReason = systemError("mounting the tmpfs read-only failed");
        return false;
    }
    return true;
}

} // namespace testsupport
