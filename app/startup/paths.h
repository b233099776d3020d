#pragma once
// Turning stored local paths back into file items, and stepping into a folder by name without following
// symbolic links (the platform's aliases).
#include "platform/files/folder_item.h"

#include <QString>

namespace orrimo {

// The item named by an absolute path: an existing item, or an item that does not exist when only its last
// component is missing. Null when the path cannot be resolved: empty, not absolute, holding a NUL, or whose
// parent folder does not exist.
platform::FolderItem folderitemfrompath(const QString& path);

// The child of `folder` called `name`, taken only when `name` is one safe component and the child is not a
// symbolic link; null otherwise (also when `folder` is null). The child need not exist.
platform::FolderItem TrueChild(const platform::FolderItem& folder, const QString& name);

} // namespace orrimo
