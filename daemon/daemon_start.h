#pragma once
// Start-up of "Daemon Orrimo", in two halves.
//
// Before any Qt object exists (PrepareAndDetach): the private temporary folder and the daemon's own folder in it
// (refused, missing or not writable); the lock that keeps one daemon per user ("daemon.lock" at the folder's top,
// held for the daemon's lifetime; a second daemon ends at once with status 0, touching nothing); a stale soft-quit
// request deleted, and the upload copies an earlier run left (daemon/upload_copies.h); the failed-upload date;
// detaching (failing: status -1).
//
// Then, on the event loop (RunDaemon): the system log, SIGTERM and SIGINT taken as soft-quit requests, the
// preferences file (missing: status 0; not a regular file, or not readable: status 0), the settings (no configuration:
// status 0), and the two timers, which both fire at the first dispatch: the watcher (then every 10 s) and the job
// (then every "UploadTime" minutes).
//
// A start that cannot go on ends with status 0 (detaching aside) and says why in the system log, whatever the log
// switch says, and on standard error when it is found before detaching.
#include "platform/dates/date.h"

#include <QString>
#include <memory>
#include <optional>

class QCoreApplication;

namespace orrimo::daemon {

class DaemonLock;

struct PreparedStart
{
    std::optional<int> exitStatus; // set: end the program with this status now
    QString temporaryFolder;       // the private temporary folder
    QString copyFolder;            // the daemon's own folder in it (upload copies, conversions)
    platform::Date failedUploadDate;
    std::shared_ptr<DaemonLock> lock; // the lock that keeps one daemon per user, held for the daemon's run
};

PreparedStart PrepareAndDetach();

// Runs the daemon until it ends; returns the exit status.
int RunDaemon(QCoreApplication& app, const PreparedStart& start);

// The failed-upload date for the moment `now`: 3 May 1965 at the same time of day.
platform::Date FailedUploadDate(const platform::Date& now);

} // namespace orrimo::daemon
