/*
 * Turns a path into an open QFile only when it leads to a regular file. OpenRegularFile checks the
 * name, opens it and passes the descriptor to AdoptRegularDescriptor, which checks what was really
 * opened; ReadRegularFile loads the content from there under a size bound. Failures travel back as
 * null or false, with the reason stored if the caller gave a place for it.
 */
#include "platform/files/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

QString NotRegularReason(unsigned mode)
{
    const char* kind = "of an unknown kind";
    if (S_ISFIFO(mode))
        kind = "a FIFO";
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = "a device";
    else if (S_ISDIR(mode))
        kind = "a folder";
    else if (S_ISSOCK(mode))
        kind = "a socket";
    else if (S_ISLNK(mode))
        kind = "a symbolic link";
    return QStringLiteral("not a regular file (%1)").arg(QLatin1String(kind));
}

bool IsRegularFileOrMissing(const QString& path, QString* error)
{
    struct stat st;
    // Other failures, such as a folder that may not be searched, count as missing here;
    // OpenRegularFile then gets the system's reason from its own open.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // Links that lead back to themselves name no file, and never will until one of them is changed.
        if (errno != ELOOP)
            return true;
        if (error)
            *error = QStringLiteral("a loop of symbolic links");
        return false;
    }
    if (S_ISREG(st.st_mode))
        return true;
    if (error)
        *error = NotRegularReason(st.st_mode);
    return false;
}

std::unique_ptr<QFile> OpenRegularFile(const QString& path, QString* error, qint64* size)
{
    const QByteArray native = QFile::encodeName(path);
    auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    // Looked at before the open, so that not even a device's open runs.
    if (QString reason; !IsRegularFileOrMissing(path, &reason))
        return refuse(reason);
    // O_NONBLOCK lets the open return at once if a FIFO has taken the name since the look,
    // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
    // descriptor out of programs started later.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(systemError(errno));
    // The name may have been given to something else between the look and the open.
    return AdoptRegularDescriptor(fd, path, QIODevice::ReadOnly, error, size);
}

std::unique_ptr<QFile> AdoptRegularDescriptor(int fd, const QString& path, QIODevice::OpenMode mode, QString* error,
                                              qint64* size)
{
    // The descriptor belongs to this function from the call on, so a refusal closes it. The reason
    // is built before the close runs, which could change errno.
    auto refuse = [fd, error](const QString& reason) {
        ::close(fd);
        if (error)
            *error = reason;
        return nullptr;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return refuse(systemError(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(NotRegularReason(st.st_mode));
    const int flags = ::fcntl(fd, F_GETFL);
    // Only the one flag is cleared, so O_APPEND set by an opener stays in force.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuse(systemError(errno));
    auto file = std::make_unique<QFile>(path);
    // From here the QFile owns the descriptor and closes it when it is destroyed.
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle))
        return refuse(file->errorString());
    if (size)
        *size = qint64(st.st_size);
    return file;
}

bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error)
{
    qint64 size = 0;
    const std::unique_ptr<QFile> file = OpenRegularFile(path, error, &size);
    if (!file)
        return false;
    if (size > maxBytes) {
        if (error)
            *error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return false;
    }
    // Read to the end, but never past the bound: the file may have grown since it was looked at.
    bytes->clear();
    bytes->reserve(qsizetype(size));
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file->read(chunk, sizeof chunk);
        if (got < 0) {
            bytes->clear();
            if (error)
                *error = file->errorString();
            return false;
        }
        if (got == 0)
            break;
        // With a bound of 100,000, a file of 90,000 bytes passes the first test. If it then grows
        // to 105,536, a chunk of 65,536 is kept and the next 40,000 are refused.
        if (bytes->size() + got > maxBytes) {
            bytes->clear();
            if (error)
                *error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
            return false;
        }
        bytes->append(chunk, qsizetype(got));
    }
    return true;
}

} // namespace platform
