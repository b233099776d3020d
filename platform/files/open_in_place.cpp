#include "platform/files/open_in_place.h"

#include "platform/files/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

std::unique_ptr<QFile> refuse(const QString& why, QString* error)
{
    if (error)
        *error = why;
    return nullptr;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

std::unique_ptr<QFile> OpenRegularFileInPlace(const QString& path, QIODevice::OpenMode mode, QString* error)
{
    int flags = (mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    // O_NONBLOCK: a FIFO at the name must not hold the open; it changes nothing for a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP)
            return refuse(QStringLiteral("a symbolic link has the file's name"), error);
        return refuse(systemError(errno), error);
    }
    return AdoptRegularDescriptor(fd, path, mode, error);
}

} // namespace platform
