#pragma once
// One upload pass, the action of the job timer. None starts once a quit is asked (daemon/soft_quit.h). A pass
// brings the published copies of the calendars up to date for every configuration, in this order:
//   1. the watcher off; the dates an earlier save could not write, written; the settings reloaded when the
//      preferences file changed;
//   2. one upload copy per calendar whose file exists, in the daemon's own temporary folder, rewritten when the
//      calendar changed or no copy that this run made from its file as it is now is there, in a daemon's first pass
//      too (calendars of one upload name share the copy the pass took for the first of them; "<name> calendar
//      changed" for a change);
//   3. per configuration: each calendar it marks ("T") that has a copy is delivered by FTP or into the Local-mode
//      folder, when it changed or every marked calendar is to be delivered ("<name> calendar unchanged"
//      otherwise). An FTP upload whose remote file an earlier pass's upload still writes (running or waiting in
//      the queue) is not handed over: this pass stores no date for that calendar, which stays due for a later pass,
//      and the rest of the pass runs; but an earlier pass's upload of a copy of the same file counts as this pass's
//      own (daemon/pass_upload_dates.h), and so does one that already wrote that copy whole to the remote file while
//      its pass still waits for the calendar's other uploads: nothing is sent again. A calendar whose stored date is
//      the time of the copy an upload is about to send gets the failed-upload date first (the server's file is being
//      rewritten), and its date back from that upload's result. One whose lock another of the user's programs holds
//      when its session is about to start is dropped (its pass stores no date for that calendar either), and one whose
//      lock cannot be taken fails (daemon/remote_file_gate.h). During the last configuration's turn the dates are
//      stored: a calendar with FTP uploads waiting takes its date from their results (daemon/uploads_in_flight.h), one
//      whose Local-mode copy failed the failed-upload date, and, while the last FTP outcome is a success, every other
//      calendar delivered or unchanged its file's time; the dates are written to the file; the configuration's mail
//      goes out when one of its calendars changed;
//   4. the numbered copy folders from which no upload sends, emptied (daemon/upload_copies.h); the next pass in
//      "UploadTime" minutes; the watcher on.
// The pass never waits for an upload or a mail: its FTP sessions start a few at a time (Globals::uploadQueue, which
// also holds those still waiting when the next pass comes), FTP results reach FTPStatusClass, mail outcomes the log.
// A calendar that cannot be delivered (its copy cannot be made, its Local-mode copy fails) keeps a stored date
// that makes it due again, so a later pass delivers it.
#include "daemon/daemon_globals.h"

namespace orrimo::daemon {

void RunUploadPass(Globals& g);

} // namespace orrimo::daemon
