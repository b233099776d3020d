/*
 * Times a batch of uploads from the first start until every session's recorder has counted an end,
 * then judges the batch from those recorders.
 */
#include "bench/support/queued_pass.h"

#include "support/recording_status.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace benchsupport {

using testsupport::recorderOf;

QueuedPass RunQueuedPass(ftp::SessionQueue& queue, const std::vector<std::shared_ptr<FTPSessionClass>>& sessions,
                         const QString& who, bool reportFailure)
{
    QueuedPass pass;
    QElapsedTimer t;
    t.start();
    for (const auto& s : sessions)
        queue.Start(s, &FTPSessionClass::StartPutFile);
    const bool ended = testsupport::waitUntil(
        [&] {
            return std::all_of(sessions.begin(), sessions.end(),
                               [](const auto& s) { return recorderOf(*s).ends() > 0; });
        },
        1200000);
    // Read before the results are checked, so the figure covers only the starts and the wait.
    pass.seconds = t.nsecsElapsed() / 1e9;
    // A session that ended without a success, or with more than one, fails the whole pass, as does
    // a wait that ran out.
    pass.ok = ended && std::all_of(sessions.begin(), sessions.end(),
                                   [](const auto& s) { return recorderOf(*s).successes.size() == 1; });
    // Only the first session in list order that recorded an error is printed, and only its first
    // error; a pass that failed without recorded errors prints nothing.
    if (!pass.ok && reportFailure)
        for (const auto& s : sessions)
            if (!recorderOf(*s).errors.isEmpty()) {
                std::fprintf(stderr, "%s: an upload failed: %s\n", qPrintable(who),
                             qPrintable(recorderOf(*s).errors.front()));
                break;
            }
    return pass;
}

} // namespace benchsupport
