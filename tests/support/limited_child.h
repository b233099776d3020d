#pragma once
// Running a piece of a test in a forked child process, optionally under a limit on its address space
// (RLIMIT_AS), so that code that would hold more memory than allowed fails there (an abort, a bad_alloc) without
// taking the test program with it.
#include <functional>
#include <sys/types.h>

namespace testsupport {

// Whether this build runs under AddressSanitizer, whose shadow memory a limit on the address space cannot hold.
bool AddressSanitizerBuild();

// The child's end: its exit status, or 128 + the signal that ended it; -1 when it could not be run.
// `body` runs in the child, whose exit status is its return value (121 when it throws); `extraBytes`, when above 0, limits the
// child's address space to what it has at the fork plus that many bytes.
int RunInChild(const std::function<int()>& body, size_t extraBytes = 0);

} // namespace testsupport
