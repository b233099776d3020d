#include "common/folder_from_path.h"

#include <QFileInfo>

platform::FolderItem folderitemfrompath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return {};
    platform::FolderItem item(path);
    // The root is returned before the parent test, so it does not depend on having a parent.
    if (item.path() == QStringLiteral("/"))
        return item;
    const platform::FolderItem parent = item.Parent();
    if (parent.isNull() || !QFileInfo(parent.path()).isDir())
        return {};
    return item;
}

QString UploadFileName(const QString& uploadName)
{
    QString name;
    // "a/b" gives "a-b.ics"; a name left with no characters gives just ".ics".
    for (const QChar ch : uploadName)
        if (ch.unicode() >= 32)
            name += ch == QLatin1Char('/') ? QLatin1Char('-') : ch;
    return name + QStringLiteral(".ics");
}
