#pragma once
// The web address a configuration's calendars are seen at through the viewer.
#include <QString>

namespace orrimo {

// The address proposed for a server and a destination path: "http://" + server + "/" + the folder that holds the
// viewer, when the path ends with the viewer's "calendars" folder (one trailing "/" ignored); else the empty text.
// "/web/viewer/calendars/" on srv gives "http://srv/viewer".
QString ShowAdress(const QString& server, const QString& path);

} // namespace orrimo
