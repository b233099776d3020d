#pragma once
// Stepping into a folder by name without following
// symbolic links (the platform's aliases).
#include "common/folder_from_path.h" // folderitemfrompath, shared with the daemon
#include "platform/files/folder_item.h"

#include <QString>

namespace orrimo {

// The child of `folder` called `name`, taken only when `name` is one safe component and the child is not a
// symbolic link; null otherwise (also when `folder` is null). The child need not exist.
platform::FolderItem TrueChild(const platform::FolderItem& folder, const QString& name);

} // namespace orrimo
