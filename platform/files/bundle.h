#pragma once
// The program's bundle: the folder "<Name>.app" that holds its executable. A program looks its bundle up by the
// bundle's shipped name in the application folder, the folder that holds the bundle.
#include "platform/files/folder_item.h"

#include <QString>

namespace platform {

// The folder that holds the running program's bundle: the parent of its executable's folder. Tests replace it.
FolderItem ApplicationFolder();
// An empty path restores the program's own.
void SetApplicationFolderForTests(const QString& path);

// The daemon's folder and executable inside a bundle: "<bundle>/Daemon Orrimo/Daemon Orrimo".
inline const QString kDaemonName = QStringLiteral("Daemon Orrimo");

// The executable "Daemon Orrimo" of the bundle `shippedName` in the application folder, when the bundle, its
// daemon folder and an executable regular file are all there; null otherwise.
FolderItem BundledDaemon(const QString& shippedName);

} // namespace platform
