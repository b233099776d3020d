#pragma once
// Loading the daemon's settings from the preferences file, at start-up and whenever the file changed.
//
// The keys and defaults are the main application's (the viewer settings aside); every text passes RemoveSC.
// Unlike the application the daemon keeps every calendar of the file, whether its file exists or not.
// A count stored negative reads as 0; one larger than the items the file holds reads the items held. The SMTP server is
// chosen here, by the machine's address, among the rules (a file without rules makes its single-server keys rule 1,
// which fits any address).
#include "daemon/daemon_globals.h"

namespace orrimo::daemon {

enum class LoadKind { StartUp, Reload };

enum class LoadResult {
    Loaded,          // the settings in memory are the file's
    NoConfiguration, // the file parsed cleanly and holds no configuration: the daemon is to end (status 0)
    Unreadable,      // the file is missing or did not parse: the settings in memory were left as they were
};

// Reads `g.fpref` into a new tree and, when it parsed, replaces every setting with the file's (the upload dates
// not yet written are dropped with the old tree). Logs "No configs are found" (start-up) or "No config is
// found" (reload) for a file without configuration. At start-up only, "%URLadress%" in a message template
// becomes "%configURL%". When the file cannot be used, `reason` (when given) says why.
LoadResult LoadSettings(Globals& g, LoadKind kind, QString* reason = nullptr);

// The reload test at the start of a pass: when the file at the preferences path is not the one last read, as it
// stood then (its identity: device, inode, size, modification time to the nanosecond and inode change time), logs
// "Preferences have been changed" (under the log switch as it stood) and reloads. The file that the daemon's own date
// save put in place of the one last read counts as read (date_store.h). A missing file changes nothing: the settings
// stay in memory until it is back. A changed file that cannot be used (it does not parse, passes the reader's bounds
// or stores a count above kMaxStoredCount) keeps them too, and logs "Preferences cannot be read: <reason>; keeping the
// previous settings" at every such pass.
LoadResult ReloadIfChanged(Globals& g);

// The upload period in milliseconds: the stored minutes held between 1 and 35,000.
int UploadPeriodMs(int uploadTime);

} // namespace orrimo::daemon
