/*
 * Publishes a file by reading it whole into memory, writing it to a new temporary file beside the
 * target and renaming that over the target. The folder, the name and the source are checked before
 * anything is created. From then on each failure removes the temporary file before it is reported.
 * Temporary and target share a folder because rename works only within one file system.
 */
#include "daemon/local_delivery.h"

#include "platform/files/folder_item.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orrimo::daemon {

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Reads errno, so it must run before another call can overwrite it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Creates a new file beside `target` with `mode` (less the umask); -1 when none could be made.
int createTemporary(const QByteArray& target, mode_t mode, QByteArray* name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = target + ".part-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // O_EXCL refuses a name already in use, link or file, and just that case earns another
        // random name. Other errors return at once, with errno still telling why.
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // write may take fewer bytes than asked: if 4 of 10 are taken, the next round offers the
        // remaining 6.
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

bool CopyIntoLocalFolder(const QString& copyPath, const QString& folderPath, QString* error)
{
    const platform::FolderItem folder(folderPath);
    const QString name = platform::FolderItem(copyPath).Name();
    if (folder.isNull() || !QFileInfo(folder.path()).isDir())
        return fail(error, QStringLiteral("The folder does not exist: ") + folderPath);
    if (!platform::IsSafeComponent(name))
        return fail(error, QStringLiteral("Not a valid file name: ") + name);

    QFile source(copyPath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(error, source.errorString());
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return fail(error, source.errorString());

    const QByteArray target = QFile::encodeName(folder.Child(name).path());
    struct stat existing
    {
    };
    // lstat looks at the link, not at its target, so a link counts as present but not as a regular
    // file, and the new file gets the default mode.
    const bool replacing = ::lstat(target.constData(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode))
        return fail(error, QStringLiteral("A folder has the calendar's name: ") + name);
    const bool keepMode = replacing && S_ISREG(existing.st_mode);

    QByteArray temporary;
    const int fd = createTemporary(target, 0644, &temporary);
    if (fd < 0)
        return fail(error, systemError());
    bool ok = writeAll(fd, bytes);
    // The umask trims the mode at creation but not here: replacing a 0664 file under umask 022
    // starts at 0644 and ends at 0664.
    if (ok && keepMode)
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    // The reason is taken now, since close and unlink may change errno.
    const QString writeError = ok ? QString() : systemError();
    // close can be the first call to report a failed write, so its result counts too.
    if (::close(fd) != 0 && ok)
        return ::unlink(temporary.constData()), fail(error, systemError());
    if (!ok) {
        ::unlink(temporary.constData());
        return fail(error, writeError);
    }
    // rename(2) replaces the published file, or a link of that name (never its target), in one step.
    if (std::rename(temporary.constData(), target.constData()) != 0) {
        const QString text = systemError();
        ::unlink(temporary.constData());
        return fail(error, text);
    }
    return true;
}

} // namespace orrimo::daemon
