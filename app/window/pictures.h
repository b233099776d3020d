#pragma once
// The program's own pictures, stored as resources: "folder", "file", "ical", "rien", "OKImage",
// "failedImage", "update" (grid pictures), "Daemon", "GoogleAgenda" and "icone" (the application icon).
#include <QPixmap>
#include <QString>

namespace orrimo {

// Throws std::runtime_error for a name that is not one of the stored pictures.
QPixmap projectPicture(const QString& name);

} // namespace orrimo
