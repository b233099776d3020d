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

namespace {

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

// The target's current mode when it is a regular file; -1 for a new name or a symbolic link (which are
// replaced by a new file), -2 (with errno set) when the name cannot be looked at.
int existingMode(const QByteArray& target, bool* isFolder)
{
    struct stat st;
    *isFolder = false;
    if (::lstat(target.constData(), &st) != 0)
        return errno == ENOENT ? -1 : -2;
    if (S_ISDIR(st.st_mode)) {
        *isFolder = true;
        return -1;
    }
    return S_ISREG(st.st_mode) ? int(st.st_mode & 07777) : -1;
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

} // namespace

UploadCopyResult PublishIntoFolder(const QString& copyPath, const QString& folder)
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
    const QByteArray nativeTarget = QFile::encodeName(target);

    QFile source(copyPath);
    if (!source.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("Cannot open ") + copyPath + QStringLiteral(": ") + source.errorString());
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return failure(QStringLiteral("Cannot read ") + copyPath + QStringLiteral(": ") + source.errorString());

    bool isFolder = false;
    const int mode = existingMode(nativeTarget, &isFolder);
    if (isFolder)
        return failure(QStringLiteral("A folder is in the way of ") + target);
    if (mode == -2)
        return failure(QStringLiteral("Cannot look at ") + target + QStringLiteral(": ") + systemError());

    QByteArray temp;
    const int fd = createBeside(target, &temp);
    if (fd < 0)
        return failure(QStringLiteral("Cannot write in ") + dirPath + QStringLiteral(": ") + systemError());
    bool ok = (mode < 0 || ::fchmod(fd, mode_t(mode)) == 0) && platform::WriteAll(fd, bytes) && ::fsync(fd) == 0;
    QString why = ok ? QString() : systemError();
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = systemError();
    }
    // rename(2) replaces the old file, or a symbolic link of that name (never what it points to), in one step.
    if (ok && std::rename(temp.constData(), nativeTarget.constData()) != 0) {
        ok = false;
        why = systemError();
    }
    if (!ok) {
        ::unlink(temp.constData());
        return failure(QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + why);
    }
    UploadCopyResult r;
    r.ok = true;
    r.path = target;
    return r;
}
