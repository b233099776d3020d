#pragma once
// The viewer folder the application carries ("phpicalendar-2.24"): at the top of the application's bundle
// "Orrimo.app" in the application folder, else on the user's Desktop.
#include "platform/files/folder_item.h"

namespace orrimo {

// The first of the two places that holds the folder; when neither does, the place looked at last (an item that
// does not exist), or a null item when there was no place to look at.
platform::FolderItem FindViewerFolder();

} // namespace orrimo
