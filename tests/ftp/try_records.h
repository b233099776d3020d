#pragma once
// The session queue's record of its tries (SessionQueue::SetTryObserver), as the queue's tests read it: one line per
// try for a failure's message, and how many were refused for a cause.
#include "ftp/session_queue.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace testsupport {

inline std::string describe(const std::vector<ftp::SessionQueue::TryRecord>& tries)
{
    static const char* const kCauses[] = {"own sessions fill", "place freed late", "log-on refused", "server refuses"};
    std::string out;
    for (const ftp::SessionQueue::TryRecord& r : tries)
        out += std::string(r.refused ? std::string("refused: ") + kCauses[int(r.cause)] : "through") + ", " +
               std::to_string(r.othersRunning) + " others running" + (r.intoFreedPlace ? ", into a freed place" : "") +
               (r.heldForGap ? ", after " + std::to_string(r.gapBeforeMs) + " ms" : "") + ", gap then " +
               std::to_string(r.gapAfterMs) + " ms, limit " +
               (r.limitAfter == INT_MAX ? std::string("none") : std::to_string(r.limitAfter)) + "\n";
    return out;
}

inline int refusedFor(const std::vector<ftp::SessionQueue::TryRecord>& tries, ftp::queuepolicy::Cause cause)
{
    return int(std::count_if(tries.begin(), tries.end(),
                             [&](const ftp::SessionQueue::TryRecord& r) { return r.refused && r.cause == cause; }));
}

} // namespace testsupport
