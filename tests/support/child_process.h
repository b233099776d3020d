#pragma once
// Runs a piece of a test in a forked child process, optionally under a limit on its address space (RLIMIT_AS),
// so that code that would hold more memory than allowed fails there (an abort, a bad_alloc, a signal) without
// taking the test program with it, and reports how the child ended and the most memory it held.
#include <cstddef>
#include <functional>

namespace testsupport {

struct ChildOutcome
{
    bool exited = false; // false: ended by a signal (SIGSEGV, SIGKILL...) or never run
    int exitCode = -1;
    int signal = 0;
    long peakKiB = 0; // the child's peak resident set, which counts what the test process held at the fork too

    // The exit status, or 128 + the signal that ended the child; -1 when it could not be run.
    int status() const { return exited ? exitCode : (signal ? 128 + signal : -1); }
};

// The child runs `work` and exits with its result (121 when it throws); nothing of the child returns to the test
// but the outcome. `extraBytes`, when above 0, limits the child's address space to what it has at the fork plus
// that many bytes.
ChildOutcome RunInChild(const std::function<int()>& work, std::size_t extraBytes = 0);

// A limit that stops a runaway allocation long before the machine runs out of memory; none in AddressSanitizer
// builds, whose shadow memory needs far more address space than the program uses.
std::size_t RunawayGuardBytes();

// Whether this build runs under AddressSanitizer: its shadow memory and quarantine make a peak or an address-space
// limit say nothing about the program.
bool AddressSanitizerBuild();

} // namespace testsupport
