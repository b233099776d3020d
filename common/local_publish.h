#pragma once
// Publishing an upload copy into a Local-mode folder (the folder a web server serves the calendars from), the
// same for the application and the daemon.
//
// The published file is written beside its target under a temporary name and renamed over it, so the target is
// only ever the old file or the whole new one. It is a file for others to read: it takes the mode of the regular
// file it replaces, and a new file gets 0644 less the process's umask, never the private 0600 of the copies in the
// temporary folder. A symbolic link at the target's name is replaced by the file itself; the link's own target is
// never written. The user's own file is never written either: the copy fails when the target is the calendar the
// copy was made from, or the file being copied. The copy streams through a small buffer, whatever its size.
// Before it writes, it removes the temporary files that copies of the same name killed before their rename left
// beside the target (platform::AtomicSave::Kind::FolderCopy); one that another copy is still writing stays.
#include "common/calendar_copy.h"

#include <QString>

// Copies the file `copyPath` into `folder` under the same file name. On failure (folder missing or not a folder,
// a folder in the way of the target, the copy unreadable, any write or rename error) the target is untouched and
// `error` says why. The target's name, not followed, must be neither the file `calendarFile` (the calendar the
// copy was made from, when given: "The destination is the calendar itself") nor `copyPath` itself ("The
// destination is the file being copied").
UploadCopyResult PublishIntoFolder(const QString& copyPath, const QString& folder,
                                   const QString& calendarFile = QString());
