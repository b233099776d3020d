#pragma once
// Event-loop waits for tests: spin Qt's loop until a condition holds, with a hard time-out.
#include <functional>

namespace testsupport {

// Processes events until `condition` returns true or `timeoutMs` passes; returns the condition's last value.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// Processes events for at most `ms`, returning early never; for letting queued events drain in negative checks.
void drainEvents(int ms = 50);

} // namespace testsupport
