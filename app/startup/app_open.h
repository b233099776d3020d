#pragma once
// The application's start: the version globals, the shipped viewer's version and folder name, the expected size
// of a viewer installation and the grid pictures. Runs once, before the main window is created.
#include <QString>

namespace orrimo {

struct AppVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// "2.1.3" -> {2, 1, 3}; missing or non-numeric parts read as 0.
AppVersion ParseAppVersion(const QString& text);

// major*100 + minor as a double, plus patch/100, rounded to single precision.
float VersionNumber(const AppVersion& version);

// Fills Globals.version, versionnum, version_PHPiCalendar ("2.24"), namePHPiCalendar ("phpicalendar-2.24"),
// sizepourftp (2370) and the seven grid pictures.
void AppEventOpen(const AppVersion& version);

} // namespace orrimo
