/*
 * Works on the text of a path alone, without looking at the disk, so server paths and local ones
 * are treated alike.
 */
#include "app/web/viewer_paths.h"

namespace orrimo {

QString LastPathComponent(const QString& path, QChar separator)
{
    QString p = path;
    if (p.endsWith(separator))
        p.chop(1);
    if (p.isEmpty())
        return {};
    return p.mid(p.lastIndexOf(separator) + 1);
}

QString ViewerFolderOf(const QString& path, QChar separator)
{
    if (LastPathComponent(path, separator) != kViewerCalendarsFolder)
        return path;
    QString p = path;
    if (p.endsWith(separator))
        p.chop(1);
    // The separator stays: "/www/calendars" is cut at 4, giving "/www/".
    const qsizetype cut = p.lastIndexOf(separator);
    return cut < 0 ? p : p.left(cut + 1);
}

} // namespace orrimo
