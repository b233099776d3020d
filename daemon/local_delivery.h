#pragma once
// Local mode: publishing an upload copy by copying it into a folder on this machine.
#include <QString>

namespace orrimo::daemon {

// Copies the file `copyPath` into the folder `folderPath` under the same name. The copy is written to a
// temporary file in that folder and renamed over the published file only once complete, so a failure leaves
// the published file as it was. The published file is readable as any published file: it keeps the mode of the
// file it replaces, and a new one gets 0644 less the process's umask. A symbolic link of that name is replaced
// by the file itself (its target is never written). False, with `error` set, on any failure.
bool CopyIntoLocalFolder(const QString& copyPath, const QString& folderPath, QString* error = nullptr);

} // namespace orrimo::daemon
