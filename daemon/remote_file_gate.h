#pragma once
// The gate (ftp/session_queue.h) through which a daemon upload starts: its remote file's lock among the user's
// programs (common/remote_file_lock.h), tried once when the upload's session is about to start and held while it
// runs, so that uploads waiting in the queue hold no descriptor. Two uploads of one file at once can leave a mix of
// both on the server, so nothing is uploaded without that lock:
//
//   - another program holds it (the window uploading the same file): the upload is dropped without starting and
//     answers as dropped, leaving its calendar due for a later pass (daemon/ftp_status_receiver.h);
//   - it cannot be taken (its folder refused, not writable...): the upload fails before anything is sent to its
//     server, as a failed Local-mode copy does, and its reason is logged.
#include "ftp/session_queue.h"

namespace orrimo::daemon {

// The gate of one upload, whose session reports to a daemon receiver.
ftp::StartGate RemoteFileGate();

} // namespace orrimo::daemon
