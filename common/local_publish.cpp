#include "common/local_publish.h"

#include "platform/files/descriptor_write.h"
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

// Creates a new file with a name of its own beside `target`. Made with mode 0644 the kernel takes the umask off;
// an existing file's mode is then set exactly.
int createBeside(const QString& target, QByteArray* tempName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
        const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
        *tempName = QFile::encodeName(target.left(slash + 1) + QLatin1Char('.') + target.mid(slash + 1) +
                                      QLatin1Char('.') + suffix);
        const int fd = ::open(tempName->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

enum class StreamEnd { Done, ReadFailed, WriteFailed };

// Copies what `in` holds into `out` one chunk at a time (errno set on a failure).
StreamEnd copyStream(int in, int out)
{
    std::vector<char> buffer(kChunkBytes);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return StreamEnd::ReadFailed;
        if (n == 0)
            return StreamEnd::Done;
        if (!platform::WriteAll(out, QByteArray::fromRawData(buffer.data(), qsizetype(n))))
            return StreamEnd::WriteFailed;
    }
}

// Writes the file open as `source` beside `target` and renames it over the target; `mode` is the mode to give
// it, or -1 for a new file. Empty on success, else why not (the target is then untouched).
QString replaceTarget(int source, const QString& copyPath, const QString& target, int mode)
{
    QByteArray temp;
    const int fd = createBeside(target, &temp);
    if (fd < 0)
        return QStringLiteral("Cannot write in ") + QFileInfo(target).path() + QStringLiteral(": ") + systemError();
    QString why;
    if (mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0) {
        why = QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + systemError();
    } else {
        const StreamEnd end = copyStream(source, fd);
        if (end == StreamEnd::ReadFailed)
            why = QStringLiteral("Cannot read ") + copyPath + QStringLiteral(": ") + systemError();
        else if (end == StreamEnd::WriteFailed || ::fsync(fd) != 0)
            why = QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + systemError();
    }
    if (::close(fd) != 0 && why.isEmpty())
        why = QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + systemError();
    // rename(2) replaces the old file, or a symbolic link of that name (never what it points to), in one step.
    if (why.isEmpty() && std::rename(temp.constData(), QFile::encodeName(target).constData()) != 0)
        why = QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + systemError();
    if (!why.isEmpty())
        ::unlink(temp.constData());
    return why;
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
    struct stat sourceStat{};
    if (::fstat(source, &sourceStat) != 0 || S_ISDIR(sourceStat.st_mode)) {
        const QString why = S_ISDIR(sourceStat.st_mode) ? QStringLiteral("a folder") : systemError();
        ::close(source);
        return failure(QStringLiteral("Cannot read ") + copyPath + QStringLiteral(": ") + why);
    }

    // A regular file keeps its mode; a new name, or a link (replaced by the file itself), gets a new file's.
    int mode = -1;
    struct stat targetStat;
    QString refusal;
    if (::lstat(QFile::encodeName(target).constData(), &targetStat) == 0) {
        if (isFileAt(targetStat, calendarFile))
            refusal = QStringLiteral("The destination is the calendar itself");
        else if (sameFile(targetStat, sourceStat))
            refusal = QStringLiteral("The destination is the file being copied");
        else if (S_ISDIR(targetStat.st_mode))
            refusal = QStringLiteral("A folder is in the way of ") + target;
        else if (S_ISREG(targetStat.st_mode))
            mode = int(targetStat.st_mode & 07777);
    } else if (errno != ENOENT) {
        refusal = QStringLiteral("Cannot look at ") + target + QStringLiteral(": ") + systemError();
    }
    const QString why = refusal.isEmpty() ? replaceTarget(source, copyPath, target, mode) : refusal;
    ::close(source);
    if (!why.isEmpty())
        return failure(why);
    UploadCopyResult r;
    r.ok = true;
    r.path = target;
    return r;
}
