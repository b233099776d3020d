#include "common/local_publish.h"

#include "platform/files/atomic_save.h"
#include "platform/files/folder_item.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The copy moves through memory this many bytes at a time, whatever the calendar's size.
constexpr size_t kChunkBytes = 256 * 1024;

UploadCopyResult failure(const QString& text)
{
    UploadCopyResult r;
    r.error = text;
    return r;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the entry `target` (looked at without following it) is the file at `path`, that path taken both as
// named and as followed, so that a link standing for the file counts too.
bool isFileAt(const struct stat& target, const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && sameFile(target, st))
        return true;
    return ::stat(native.constData(), &st) == 0 && sameFile(target, st);
}

// Copies the file open as `source` to a temporary file beside `target` one chunk at a time and renames it over the
// target (a regular file there keeps its mode; a new name, or a link replaced by the file itself, gets a new
// published file's). Empty on success, else why not (the target is then untouched).
QString replaceTarget(int source, const QString& copyPath, const QString& target)
{
    // The temporary files that copies killed before their rename left beside the target go first.
    platform::AtomicSave save(target, platform::AtomicSave::kModeOfReplacedFile, 0644,
                              platform::AtomicSave::Kind::FolderCopy);
    if (!save.open())
        return QStringLiteral("Cannot write in ") + QFileInfo(target).path() + QStringLiteral(": ") +
               save.errorString();
    std::vector<char> buffer(kChunkBytes);
    for (;;) {
        const ssize_t n = ::read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QStringLiteral("Cannot read ") + copyPath + QStringLiteral(": ") + systemError();
        if (n == 0)
            break;
        if (!save.write(QByteArray::fromRawData(buffer.data(), qsizetype(n))))
            return QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + save.errorString();
    }
    if (!save.commit())
        return QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + save.errorString();
    return QString();
}

} // namespace

UploadCopyResult PublishIntoFolder(const QString& copyPath, const QString& folder, const QString& calendarFile)
{
    QString dirPath = folder;
    while (dirPath.size() > 1 && dirPath.endsWith(u'/'))
        dirPath.chop(1);
    if (!QFileInfo(dirPath).isDir())
        return failure(QStringLiteral("The folder does not exist: ") + dirPath);
    const QString name = QFileInfo(copyPath).fileName();
    if (!platform::IsSafeComponent(name))
        return failure(QStringLiteral("Not a valid file name: ") + name);
    const QString target = (dirPath == QLatin1String("/") ? dirPath : dirPath + QLatin1Char('/')) + name;

    const int source = ::open(QFile::encodeName(copyPath).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return failure(QStringLiteral("Cannot open ") + copyPath + QStringLiteral(": ") + systemError());
    struct stat sourceStat
    {
    };
    if (::fstat(source, &sourceStat) != 0 || S_ISDIR(sourceStat.st_mode)) {
        const QString why = S_ISDIR(sourceStat.st_mode) ? QStringLiteral("a folder") : systemError();
        ::close(source);
        return failure(QStringLiteral("Cannot read ") + copyPath + QStringLiteral(": ") + why);
    }

    struct stat targetStat;
    QString refusal;
    if (::lstat(QFile::encodeName(target).constData(), &targetStat) == 0) {
        if (isFileAt(targetStat, calendarFile))
            refusal = QStringLiteral("The destination is the calendar itself");
        else if (sameFile(targetStat, sourceStat))
            refusal = QStringLiteral("The destination is the file being copied");
        else if (S_ISDIR(targetStat.st_mode))
            refusal = QStringLiteral("A folder is in the way of ") + target;
    } else if (errno != ENOENT) {
        refusal = QStringLiteral("Cannot look at ") + target + QStringLiteral(": ") + systemError();
    }
    const QString why = refusal.isEmpty() ? replaceTarget(source, copyPath, target) : refusal;
    ::close(source);
    if (!why.isEmpty())
        return failure(why);
    UploadCopyResult r;
    r.ok = true;
    r.path = target;
    return r;
}
