#pragma once
// The folders the programs keep their files in, computed in this one place so that every program agrees
// (a program started by another inherits its environment).
//
//   Preferences  $XDG_CONFIG_HOME/Orrimo/     (~/.config/Orrimo/), created 0700     macOS ~/Library/Preferences/
//   Library      $XDG_DATA_HOME/Orrimo/       (~/.local/share/Orrimo/)               macOS ~/Library/
//   Temporary    $XDG_CACHE_HOME/Orrimo/tmp/  (~/.cache/Orrimo/tmp/), created 0700,  macOS <temp>/Orrimo/
//                refused when it is a symbolic link or not the user's own
//   Desktop, Documents  the desktop's own folders, else the home folder
#include "platform/files/folder_item.h"

#include <QString>

namespace platform {

class SpecialFolder
{
public:
    static inline const QString PreferencesFileName = QStringLiteral("Orrimo 2.plist");

    // The Preferences folder, created (mode 0700) when missing.
    static FolderItem Preferences();
    // "Orrimo 2.plist" in the Preferences folder.
    static FolderItem PreferencesFile();
    // The Library folder; never created here.
    static FolderItem Library();
    // The private temporary folder, created 0700 when missing. Null, with `error` set, when it (or the "Orrimo"
    // folder that holds it) is a symbolic link, not a folder, not the user's own, or cannot be made.
    static FolderItem Temporary(QString* error = nullptr);
    // A program's own subfolder of the temporary folder (its calendar copies and conversion files), same checks.
    static FolderItem ProgramTemporary(const QString& program, QString* error = nullptr);
    static FolderItem Desktop();
    static FolderItem Documents();
    static FolderItem Home();
};

// Creates `path` (and missing parents) with mode 0700, then checks that it is a real folder owned by the user,
// tightening its mode to 0700. False with `error` set otherwise.
bool EnsurePrivateFolder(const QString& path, QString* error);

} // namespace platform
