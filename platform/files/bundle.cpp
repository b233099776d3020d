/*
 * Finds the daemon's executable by going down from the application folder one level at a time,
 * giving a null FolderItem at the first level that fails its test. The override, shared by the
 * whole process, takes effect on the next lookup.
 */
#include "platform/files/bundle.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace platform {

namespace {
QString& applicationFolderOverride()
{
    static QString path;
    return path;
}
} // namespace

// An executable /opt/A.app/A lies in /opt/A.app, so the result is /opt.
FolderItem ApplicationFolder()
{
    if (!applicationFolderOverride().isEmpty())
        return FolderItem(applicationFolderOverride());
    // applicationDirPath comes from /proc/self/exe: symbolic links to the executable are resolved.
    return FolderItem(QCoreApplication::applicationDirPath()).Parent();
}

void SetApplicationFolderForTests(const QString& path)
{
    applicationFolderOverride() = path;
}

FolderItem BundledDaemon(const QString& shippedName)
{
    const FolderItem bundle = ApplicationFolder().Child(shippedName);
    if (!bundle.Directory())
        return FolderItem();
    const FolderItem folder = bundle.Child(kDaemonName);
    if (!folder.Directory())
        return FolderItem();
    const FolderItem executable = folder.Child(kDaemonName);
    // QFileInfo follows symbolic links, so a link to an executable regular file passes too.
    const QFileInfo info(executable.path());
    if (!info.isFile() || !info.isExecutable())
        return FolderItem();
    return executable;
}

} // namespace platform
