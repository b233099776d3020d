#pragma once
// Test programs that start "Daemon Orrimo" and read the process list (Tessaly, the installed programs) run in a
// PID namespace of their own with its own /proc, so that a daemon of the same user elsewhere on the machine (a
// second copy of the suite, the developer's own) is neither seen nor signalled. The program runs itself again
// under `unshare --pid --fork --mount-proc` (the tests run as root) and is PID 1 there.
#include <QString>

namespace testsupport {

// Call first in main(): outside a namespace of its own, runs the program again inside one and never returns;
// when that cannot be done, returns and the program runs where it is.
void EnterOwnPidNamespace(char** argv);

// Why the program runs without a PID namespace of its own; empty when it has one.
QString OwnPidNamespaceMissing();

} // namespace testsupport
