#pragma once
// One upload pass, the action of the job timer: it brings the published copies of the calendars up to date
// for every configuration, in this order:
//   1. the watcher off; the dates an earlier save could not write, written; the settings reloaded when the
//      preferences file changed;
//   2. one upload copy per calendar whose file exists, in the daemon's own temporary folder, rewritten when the
//      calendar changed or the copy is missing ("<name> calendar changed" for a change);
//   3. per configuration: each calendar it marks ("T") that has a copy is delivered by FTP or into the Local-mode
//      folder, when it changed or every marked calendar is to be delivered ("<name> calendar unchanged"
//      otherwise); during the last configuration's turn, while the last FTP outcome is a success, every calendar
//      delivered or unchanged takes its file's time as its stored date; the dates are written to the file; the
//      configuration's mail goes out when one of its calendars changed;
//   4. the next pass in "UploadTime" minutes; the watcher on.
// The pass never waits for an upload or a mail: its FTP sessions start a few at a time (Globals::uploadQueue, which
// also holds those still waiting when the next pass comes), FTP results reach FTPStatusClass, mail outcomes the log.
// A calendar that cannot be delivered (its copy cannot be made, its Local-mode copy fails) keeps a stored date
// that makes it due again, so a later pass delivers it.
#include "daemon/daemon_globals.h"

namespace orrimo::daemon {

void RunUploadPass(Globals& g);

} // namespace orrimo::daemon
