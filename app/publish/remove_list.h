#pragma once
// The "Browse server" tab: the calendar files (names ending in ".ics") in one configuration's destination folder,
// chosen with PupM_remove, and the deletion of the selected ones. Each listing's end rewrites the message line. In FTP mode a "Remove_Browse_server" session
// lists the folder and a "Del_file" session deletes; in Local mode both happen at once, on the folder itself.
// The Window1 handlers (list_TabPanel_Remove, the selector, the selection, the delete button) live in
// remove_list.cpp; FillRemoveList and RelistAfterDeletion are the receiver's part.
#include "app/publish/listing_entries.h"

#include <QString>

namespace orrimo {

class Window1;

// The row shown when the folder holds no calendar file. It is no file: it enables nothing and is never deleted.
inline const QString kNoCalendarHere = QStringLiteral("No calendar here");

// Replaces the list's rows by the calendar files of an FTP listing of configuration `config` (name, size in
// bytes, the listing's date and hour), or the row "No calendar here"; hides the tab's wheel. The message line
// then says how many names could not be shown, or nothing.
void FillRemoveList(Window1& w, const ListedEntries& listing, int config);

// A failed FTP listing: its error on the message line.
void ShowRemoveListingError(Window1& w, const QString& error);

// After a "Del_file" session: the list emptied, the delete button disabled, the selected configuration listed
// again. A deletion's `failure` goes on the message line at once and stays there, before what the listing that
// follows has to say.
void RelistAfterDeletion(Window1& w, const QString& failure = QString());

} // namespace orrimo
