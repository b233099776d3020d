#pragma once
// Detaching the daemon from the terminal and the program that started it.
namespace orrimo::daemon {

// Forks: the parent ends at once with status 0 (without running any destructor, so that locks held through
// shared descriptors stay with the child); the child starts a new session, works from "/" and points its
// standard descriptors at /dev/null. Returns true in the child, false when detaching failed (still attached).
// Must run before any thread exists, that is before any Qt object is made.
bool Detach();

} // namespace orrimo::daemon
