#pragma once
// Turning a stored local path (a Local-mode destination folder, a calendar's folder) back into a file item.
#include "platform/files/folder_item.h"

#include <QString>

// The item named by an absolute path: an existing item, or an item that does not exist when only its last
// component is missing. Null when the path cannot be resolved: empty, not absolute, holding a NUL, or whose
// parent folder does not exist.
platform::FolderItem folderitemfrompath(const QString& path);

// The file name an upload name gives its copy and published file: the name with "/" turned into "-" and
// control characters dropped, followed by ".ics".
QString UploadFileName(const QString& uploadName);
