#include "tools/prefsmover/prefs_move.h"

#include "platform/files/descriptor_write.h"
#include "platform/files/file_lock.h"
#include "platform/files/regular_file.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace prefsmover {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Puts the complete temporary file at `target` unless something already has that name (also a dangling link).
// 0 on success, else the errno.
int placeWithoutReplacing(const QByteArray& temporary, const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename: a hard link fails the same way on an existing name.
    if (::link(temporary.constData(), target.constData()) != 0)
        return errno;
    ::unlink(temporary.constData());
    return 0;
}

// Copies `bytes` to `target` with mode 0600 through a temporary file in the same folder; never replaces `target`.
// Empty on success, else why not.
QString copyWithoutReplacing(const QByteArray& bytes, const platform::FolderItem& target)
{
    const QByteArray targetPath = QFile::encodeName(target.path());
    struct stat st;
    if (::lstat(targetPath.constData(), &st) == 0)
        return QStringLiteral("the Desktop already has \"%1\"").arg(target.Name());

    QByteArray pattern = QFile::encodeName(target.Parent().path() + QStringLiteral("/.") + target.Name()) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    const bool written = ::fchmod(fd, 0600) == 0 && platform::WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(pattern.constData());
        return systemError(written ? errno : writeError);
    }
    const int placed = placeWithoutReplacing(pattern, targetPath);
    if (placed != 0) {
        ::unlink(pattern.constData());
        if (placed == EEXIST)
            return QStringLiteral("the Desktop already has \"%1\"").arg(target.Name());
        return systemError(placed);
    }
    return QString();
}

} // namespace

MoveResult MovePreferences(const platform::FolderItem& preferencesFile, const platform::FolderItem& desktop)
{
    if (preferencesFile.isNull() || !preferencesFile.Exists())
        return {MoveOutcome::NothingToMove, QString()};
    // A FIFO, a device or a folder at the name is never opened: reading one could wait for ever.
    if (QString reason; !platform::IsRegularFileOrMissing(preferencesFile.path(), &reason))
        return {MoveOutcome::NotMoved, QStringLiteral("Not moved: it is ") + reason};

    platform::PreferencesLock lock(preferencesFile);
    if (!lock.isLocked())
        return {MoveOutcome::NotMoved, QStringLiteral("Not moved: ") + lock.reason()};
    QByteArray bytes;
    if (QString reason;
        !platform::ReadRegularFile(preferencesFile.path(), std::numeric_limits<qint64>::max(), &bytes, &reason))
        return {MoveOutcome::NotMoved, QStringLiteral("Not moved: ") + reason};

    if (desktop.isNull() || !desktop.Directory())
        return {MoveOutcome::NotMoved, QStringLiteral("Not moved: there is no Desktop folder")};
    const QString failure = copyWithoutReplacing(bytes, desktop.Child(preferencesFile.Name()));
    if (!failure.isEmpty())
        return {MoveOutcome::NotMoved, QStringLiteral("Not moved: ") + failure};

    if (::unlink(QFile::encodeName(preferencesFile.path()).constData()) != 0)
        return {MoveOutcome::NotDeleted, QStringLiteral("Copied, but not deleted: ") + systemError(errno)};
    return {MoveOutcome::Moved, QString()};
}

} // namespace prefsmover
