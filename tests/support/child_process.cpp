/*
 * Runs work in a forked child whose address-space limit is measured from the parent's size just
 * before the fork, then maps the wait status and resource usage to a ChildOutcome. Exit code 120
 * stands for a limit that could not be set and 121 for work that threw, so work should not return
 * these itself.
 */
#include "support/child_process.h"

#include "support/process_stat.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The process's address space now ("VmSize"), in bytes; 0 when it cannot be read.
std::size_t addressSpaceBytes()
{
    return std::size_t(std::max<qint64>(0, StatusBytes(QStringLiteral("self"), "VmSize")));
}

} // namespace

bool AddressSanitizerBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

std::size_t RunawayGuardBytes()
{
    // 2 << 30 is 2 GiB; passed on as extraBytes, 0 makes RunInChild set no limit.
    return AddressSanitizerBuild() ? 0 : std::size_t(2) << 30;
}

ChildOutcome RunInChild(const std::function<int()>& work, std::size_t extraBytes)
{
    ChildOutcome outcome;
    // The child starts with a copy of this address space: with 1 GiB in use and 2 GiB extra, its
    // limit is 3 GiB.
    const std::size_t now = extraBytes > 0 ? addressSpaceBytes() : 0;
    if (extraBytes > 0 && now == 0)
        return outcome;
    const pid_t child = ::fork();
    if (child < 0)
        return outcome;
    // Every path in the child ends in _exit: returning would run the rest of the test program a
    // second time.
    if (child == 0) {
        if (extraBytes > 0) {
            const rlimit limit{rlim_t(now + extraBytes), rlim_t(now + extraBytes)};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(120);
        }
        int code = 121; // an exception left the work
        try {
            code = work();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return outcome;
    }
    outcome.exited = WIFEXITED(status);
    outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.peakKiB = usage.ru_maxrss;
    return outcome;
}

} // namespace testsupport
