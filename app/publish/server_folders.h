#pragma once
// "Add folder" and "Delete folder" of the Configs tab's server browser, in FTP and Local mode. The Window1 handlers
// live in server_folders.cpp; the FTP sessions they start ("Logon_Add_folder", "Logon_Del_folder",
// "Del_folder") are chained and ended by the receiver; Local mode deletes through local_folder_removal.h.
#include <QString>
#include <functional>

namespace orrimo {

// Whether the Option (Alt) key is held as "Delete folder" is pushed (replaceable for tests).
std::function<bool()>& OptionKeyHeld();

// FTP: the folder path "Delete folder" may work on: not empty and not the root ("/", "//", ...).
bool DeletableServerFolder(const QString& path);

} // namespace orrimo
