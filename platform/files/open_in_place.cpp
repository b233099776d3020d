#include "platform/files/open_in_place.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) {
        ::close(fd);
        return refuse(QStringLiteral("not a regular file"), error);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(file->errorString(), error);
    }
    return file;
}

} // namespace platform
