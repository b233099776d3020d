/*
 * Works out the user's folders from the environment and the home folder, and creates those for
 * preferences and temporary files. Temporary and ProgramTemporary go through EnsurePrivateFolder,
 * which makes the path and then checks its type, owner and mode; Preferences only makes the folder
 * and passes on no failure. Nothing is remembered between calls, so a changed environment or a
 * deleted folder is noticed the next time.
 */
#include "platform/files/user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString xdgFolder(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value is ignored, as the XDG rules ask; it would otherwise name a different
    // folder for each working directory.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + u'/' + fallback;
}

bool makeFolders(const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // lstat counts a link as present even when it leads nowhere; judging what stands at the name
    // is left to the caller.
    if (::lstat(native.constData(), &st) == 0)
        return true;
    const qsizetype slash = path.lastIndexOf(u'/');
    // Parents come first: with only "/h" present, "/h/.cache/Orrimo" climbs to "/h", then makes
    // ".cache" and "Orrimo" on the way back. The test on slash ends the climb below the root.
    if (slash > 0 && !makeFolders(path.left(slash), error))
        return false;
    // EEXIST is no failure, since another program may have made the folder after the lstat.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("The folder %1 cannot be created: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

QString standardOrHome(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    // A desktop folder that is configured but missing gives the home folder, so callers get a
    // place that can be opened.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        return path;
    return QDir::homePath();
}

} // namespace

bool EnsurePrivateFolder(const QString& path, QString* error)
{
    if (!makeFolders(path, error))
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // stat would follow a link and report the folder behind it, and the link test below would not
    // match.
    if (::lstat(native.constData(), &st) != 0) {
        if (error)
            *error = QStringLiteral("The folder %1 cannot be read: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        if (error)
            *error = QStringLiteral("The folder %1 is a symbolic link; it is not used").arg(path);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (error)
            *error = QStringLiteral("%1 is not a folder").arg(path);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        if (error)
            *error = QStringLiteral("The folder %1 does not belong to you; it is not used").arg(path);
        return false;
    }
    // 077 picks out the rights of group and others: 0755 leaves 055 and is changed, while 0700
    // leaves 0 and is not touched.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        if (error)
            *error = QStringLiteral("The folder %1 cannot be made private: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

FolderItem SpecialFolder::Home()
{
    return FolderItem(QDir::homePath());
}

FolderItem SpecialFolder::Preferences()
{
#ifdef Q_OS_MACOS
    const QString path = QDir::homePath() + QStringLiteral("/Library/Preferences");
    makeFolders(path, nullptr);
#else
    const QString path = xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Orrimo");
    // isDir follows links, so a preferences folder reached through a link is used as it is, unlike
    // the temporary one.
    if (!QFileInfo(path).isDir())
        makeFolders(path, nullptr);
#endif
    return FolderItem(path);
}

FolderItem SpecialFolder::PreferencesFile()
{
    return Preferences().Child(PreferencesFileName);
}

FolderItem SpecialFolder::Library()
{
#ifdef Q_OS_MACOS
    return FolderItem(QDir::homePath() + QStringLiteral("/Library"));
#else
    return FolderItem(xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Orrimo"));
#endif
}

FolderItem SpecialFolder::Temporary(QString* error)
{
#ifdef Q_OS_MACOS
    const QString base = QDir::tempPath() + QStringLiteral("/Orrimo");
    const QString path = base;
#else
    const QString base = xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/Orrimo");
    const QString path = base + QStringLiteral("/tmp");
    // The check looks at the last name of a path only, so "Orrimo" is checked here before "tmp"
    // inside it.
    if (!EnsurePrivateFolder(base, error))
        return FolderItem();
#endif
    if (!EnsurePrivateFolder(path, error))
        return FolderItem();
    return FolderItem(path);
}

FolderItem SpecialFolder::ProgramTemporary(const QString& program, QString* error)
{
    const FolderItem top = Temporary(error);
    if (top.isNull())
        return FolderItem();
    // The name becomes part of a path, so one such as "../x" is refused before Child joins it.
    if (!IsSafeComponent(program)) {
        if (error)
            *error = QStringLiteral("Invalid temporary folder name: %1").arg(program);
        return FolderItem();
    }
    const FolderItem folder = top.Child(program);
    if (!EnsurePrivateFolder(folder.path(), error))
        return FolderItem();
    return folder;
}

FolderItem SpecialFolder::Desktop()
{
    return FolderItem(standardOrHome(QStandardPaths::DesktopLocation));
}

FolderItem SpecialFolder::Documents()
{
    return FolderItem(standardOrHome(QStandardPaths::DocumentsLocation));
}

} // namespace platform
