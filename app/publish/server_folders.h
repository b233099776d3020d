#pragma once
// "Add folder" and "Delete folder" of the Configs tab's server browser, in FTP and Local mode. The Window1 handlers
// live in server_folders.cpp; the FTP sessions they start ("Logon_Add_folder", "Logon_Del_folder",
// "Del_folder") are chained and ended by the receiver.
#include <QString>
#include <functional>

namespace orrimo {

// Whether the Option (Alt) key is held as "Delete folder" is pushed (replaceable for tests).
std::function<bool()>& OptionKeyHeld();

// FTP: the folder path "Delete folder" may work on: not empty and not the root ("/", "//", ...).
bool DeletableServerFolder(const QString& path);

// Local mode: why the folder at `path` may not be deleted (empty when it may): not a real folder (a link is
// never followed), "/", the home folder.
QString LocalFolderRefusal(const QString& path);

// Deletes the folder `path` and everything in it without following a symbolic link (a link is removed itself) and
// without entering another file system (a folder mounted inside is left, so the folders above it stay too).
// True when the folder is gone.
bool RemoveFolderTree(const QString& path);

} // namespace orrimo
