#pragma once
// Calendar discovery when the main window opens. When iCal's "nodes.plist" exists, the iCal scan runs and
// Globals.datenode keeps the file's modification seconds (the watch rescans on every change). Otherwise the
// ".ics" files of the Library folder "Calendars" are listed, Globals.datenode becoming 0 (folder present) or
// staying -1 (no folder); the watch then never rescans.
namespace orrimo {

class Window1;

void DiscoverCalendars(Window1& w);

// Lists the ".ics" files of the Library folder "Calendars" not listed yet, in name order.
void ListCalendarsFolder(Window1& w);

} // namespace orrimo
