#include "app/startup/paths.h"

#include <QFileInfo>

namespace orrimo {

platform::FolderItem folderitemfrompath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return {};
    platform::FolderItem item(path);
    if (item.path() == QStringLiteral("/"))
        return item;
    const platform::FolderItem parent = item.Parent();
    if (parent.isNull() || !QFileInfo(parent.path()).isDir())
        return {};
    return item;
}

platform::FolderItem TrueChild(const platform::FolderItem& folder, const QString& name)
{
    if (folder.isNull() || !platform::IsSafeComponent(name))
        return {};
    platform::FolderItem child = folder.Child(name);
    if (child.IsSymlink())
        return {};
    return child;
}

} // namespace orrimo
