#pragma once
// Discovery of iCal's calendars. iCal's files are another program's data: they are read as plain text lines,
// never parsed as XML and never written. Every item is reached from the Library folder one name at a time,
// without following symbolic links, and a name read from a file is used only when it is one safe path component.
//
//   Library/Application Support/iCal/nodes.plist        after each line holding <key>SourceKey</key>, the next
//                                                        line's <string>K</string> names a source K
//   .../iCal/Sources/K.calendar/corestorage.ics          the calendar file of the row
//   .../iCal/Sources/K.calendar/Info.plist               after <key>Title</key>, the next line gives the title
#include "platform/files/folder_item.h"

#include <QString>

namespace orrimo {

class Window1;

// Library/"Application Support"/"iCal"; null when a step of the way is missing or a symbolic link.
platform::FolderItem ICalFolder();
// ICalFolder()/"nodes.plist"; null when it cannot be formed.
platform::FolderItem NodesFile();

// The text between the first "<string>" and the first "</string>" of a line; empty when there is none.
QString TextBetweenStringTags(const QString& line);

// An iCal title as an upload name: every "/" becomes "-" and control characters are dropped.
QString UploadNameFromTitle(const QString& title);

// Appends a row for each iCal calendar that no row lists yet (folder path of its ".calendar" folder,
// "corestorage.ics", the title as upload name), in the order of "nodes.plist". An unreadable file adds nothing.
void ScaniCalCalendars(Window1& w, const platform::FolderItem& icalFolder, const platform::FolderItem& nodesFile);

// One tick of the 500 ms watch: rescans when start-up found "nodes.plist" (Globals.datenode above 0) and its
// modification seconds changed, storing the new seconds first; then drops every row whose file path no longer
// resolves. Returns whether rows were added or dropped.
bool CheckiCalPrefTick(Window1& w);

} // namespace orrimo
