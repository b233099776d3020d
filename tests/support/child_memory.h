#pragma once
// Runs a piece of work in a forked child and reports how it ended and the most memory it held (its peak
// resident set, which counts what the test process held at the fork too).
#include <functional>

namespace testsupport {

struct ChildOutcome
{
    bool exited = false; // false: ended by a signal (SIGSEGV, SIGKILL...)
    int exitCode = -1;
    int signal = 0;
    long peakKiB = 0;
};

// The child runs `work` and exits with its result; nothing of the child returns to the test but the outcome.
// A work that would take all memory is stopped by the address-space limit the child is given (none in
// sanitizer builds, whose shadow memory needs far more address space than it uses).
constexpr long long kChildAddressSpace = 2LL << 30;
ChildOutcome RunInChild(const std::function<int()>& work);

// False in builds whose sanitizers hold memory of their own (shadow memory, quarantine): a bound on the peak
// then says nothing about the program.
bool PeakMemoryIsMeaningful();

} // namespace testsupport
