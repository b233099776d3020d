#pragma once
// The Configs tab's selector, transfer mode and local folder choice.
#include <QString>
#include <functional>

namespace orrimo {

// Asks the user for a folder (the platform's folder dialog by default); an empty text when cancelled.
using FolderChooser = std::function<QString()>;

// Replaces the folder dialog of "Choose local calendar folder" (an empty function restores it).
void SetFolderChooser(FolderChooser chooser);

} // namespace orrimo
