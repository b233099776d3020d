/*
 * Forks, runs the work in the child under a fixed address-space limit, and turns what wait4 gives
 * the parent into a ChildOutcome, which keeps its defaults when the fork or the wait fails.
 */
#include "support/child_memory.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

ChildOutcome RunInChild(const std::function<int()>& work)
{
    ChildOutcome outcome;
    const pid_t child = ::fork();
    if (child < 0)
        return outcome;
    if (child == 0) {
        if (PeakMemoryIsMeaningful()) {
            const rlimit limit{rlim_t(kChildAddressSpace), rlim_t(kChildAddressSpace)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::_exit(work());
    }
    int status = 0;
    rusage usage{};
    // A signal handled in the parent can interrupt the wait; the child must still be reaped, so
    // EINTR means waiting again.
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return outcome;
    }
    outcome.exited = WIFEXITED(status);
    outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Linux counts ru_maxrss in KiB, so no conversion is needed.
    outcome.peakKiB = usage.ru_maxrss;
    return outcome;
}

bool PeakMemoryIsMeaningful()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}

} // namespace testsupport
