#pragma once
// The soft-quit watcher (TestQuit), every 10 seconds: when the request file "QuitDaemon" is in the private
// temporary folder and no FTP upload is in flight, it deletes the request, logs "Soft quit", writes the upload
// dates the daemon has not written yet into the preferences file and ends the daemon with status 0. A request
// that arrives while uploads are in flight waits for their results; the passes switch the watcher off while
// they run, so a pass is never cut short.
//
// Each tick first checks that the daemon still holds its lock (daemon/daemon_lock.h); when another daemon holds
// it, this one ends the same way, its dates written, as soon as no upload is in flight.
//
// The rule that would pause the job while the main application runs never acts in the daemon: its process list
// is always empty, so nothing is looked up here.
#include "daemon/daemon_globals.h"

namespace orrimo::daemon {

inline const QString kQuitRequestName = QStringLiteral("QuitDaemon");

// One tick of the watcher.
void WatcherTick(Globals& g);

} // namespace orrimo::daemon
