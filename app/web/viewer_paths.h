#pragma once
// Paths around the installed viewer: a destination path names the viewer's "calendars" folder when its last
// component is "calendars"; the viewer itself (index.php, config.inc.php) sits in the folder above.
#include <QString>

namespace orrimo {

inline const QString kViewerCalendarsFolder = QStringLiteral("calendars");

// The last component of a path: the fields between separators, a trailing separator not counting as one more
// ("/www/calendars/" and "/www/calendars" both end with "calendars"). Empty for the empty path.
QString LastPathComponent(const QString& path, QChar separator = u'/');

// The folder that holds the viewer: the folder above when the path names a "calendars" folder ("/www/calendars/"
// and "/www/calendars" give "/www/", "/calendars" gives "/"; "calendars" alone, without a separator, stays), else
// the path itself.
QString ViewerFolderOf(const QString& path, QChar separator = u'/');

} // namespace orrimo
