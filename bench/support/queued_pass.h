#pragma once
// Runs a pass's uploads through a session queue, as the daemon's pass and "Upload All" hand them over.
#include "ftp/session_queue.h"

#include <QString>
#include <memory>
#include <vector>

namespace benchsupport {

struct QueuedPass
{
    double seconds = 0;
    bool ok = false; // every session answered, each with one success
};

// Hands every session to `queue` at once (each a whole StartPutFile session) and runs the event loop until each has
// answered; the first failure, if any, goes to standard error after `who` (unless `reportFailure` is false: a pass
// where some uploads are meant to fail tells its failures itself).
QueuedPass RunQueuedPass(ftp::SessionQueue& queue, const std::vector<std::shared_ptr<FTPSessionClass>>& sessions,
                         const QString& who, bool reportFailure = true);

} // namespace benchsupport
