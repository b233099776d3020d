#pragma once
// The server browser of the Configs tab (ListBox_server): the folder named by the path field, listed by an FTP
// session ("Browse_server") or, in Local mode, read at once. Rows are folders first ("D"), then, unless "Show
// only folder structure" is on, calendars ("C") and other files ("F"), each group in listing order.
// The Window1 handlers (browseserverpush, Back, double click, selection, "Show only folder structure") live in
// server_browser.cpp; the FTP result is turned into rows by FillServerBrowser, called by the receiver.
#include "app/publish/listing_entries.h"

#include <QString>

namespace orrimo {

class Window1;

// The texts of the browser's message rows.
inline const QString kPathNotCorrect = QStringLiteral("The Path is not correct");
inline const QString kNoFolderHere = QStringLiteral("No folder at this level");
inline const QString kNothingHere = QStringLiteral("No file or folder at this level");

// The FTP folder "Back" lists from the listed folder `path`: its last "/" and what follows go, the first "/" of
// a trailing pair stays ("/a/b/" -> "/a/", "/a/" -> "/", "/" -> "", "www/cal/" -> "www/", "www/" -> "www").
QString ParentServerPath(const QString& path);

// The listed folder of an FTP listing: the path with a "/" added when it does not end with one.
QString ListedServerPath(const QString& path);

// Replaces the browser's rows by the entries of an FTP listing, then enables the grid, hides the wheel, lets
// the viewer install button look at the rows and scrolls to the top.
void FillServerBrowser(Window1& w, const ListedEntries& listing);

} // namespace orrimo
