#pragma once
// The soft quit, and its watcher (TestQuit), every 10 seconds.
//
// A quit is asked by the request file "QuitDaemon" in the private temporary folder (the watcher looks for it at each
// tick, a pass before it starts), by SIGTERM or by SIGINT (platform/signals/quit_signals.h). Once asked, no pass starts
// and the uploads still waiting in the queue are dropped unstarted (their calendars keep their dates and stay due for
// the next start); as soon as every upload that had started has answered, it deletes the request (when there is
// one), logs "Soft quit", writes the upload dates it has not written yet into the preferences file and ends with
// status 0.
// The passes switch the watcher off while they run, so a pass is never cut short.
//
// Each tick first checks that the daemon still holds its lock (daemon/daemon_lock.h); when another daemon holds
// it, this one ends the same way, its dates written, as soon as no upload is in flight. Each tick also writes the
// dates that upload results set since the last save.
//
// The rule that would pause the job while the main application runs never acts in the daemon: its process list
// is always empty, so nothing is looked up here.
#include "daemon/daemon_globals.h"

namespace orrimo::daemon {

inline const QString kQuitRequestName = QStringLiteral("QuitDaemon");

// One tick of the watcher.
void WatcherTick(Globals& g);

// Marks a quit pending when the request file is in the private temporary folder; returns whether a quit is pending.
bool NoteQuitRequest(Globals& g);

// When a quit is pending: drops the uploads still queued, then ends the daemon as described above when no upload is in
// flight; returns whether it did.
bool EndIfQuitReady(Globals& g);

} // namespace orrimo::daemon
