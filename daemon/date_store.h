#pragma once
// The stored upload dates ("CalendarDate") the daemon writes back into the preferences file.
//
// The daemon never writes its whole tree: the main application may have changed the file since the daemon read
// it. A save takes the preferences lock, reads the file afresh and writes into it only the dates the daemon set
// and has not written yet, each only where the file's calendar of that number is still the same calendar (the
// same folder path and file name); every other key stays as the file holds it.
#include "daemon/daemon_globals.h"

namespace orrimo::daemon {

// Sets calendar i's stored date in memory and marks it for the next save. Does nothing for an index outside
// the calendar list.
void SetStoredDate(Globals& g, int i, double seconds);

// Writes the marked dates as described above; the dates written are no longer marked. Returns false (keeping
// them marked) when the file is missing, cannot be read or cannot be written; a write that fails (a full disk)
// leaves the file as it was and is logged ("Daemon Orrimo: Preferences cannot be saved: " + why). Nothing
// marked: nothing is done. A save onto the file the daemon last read takes the file it put in place as read
// (Globals::mddate): the reload test finds its own save no change.
bool SaveUploadDates(Globals& g);

} // namespace orrimo::daemon
