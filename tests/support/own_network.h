#pragma once
// Every test program runs in a network namespace of its own when the system lets it (the tests run as root): its
// loopback addresses and ports, and those of the servers and daemons it starts, are its own. Tests use fixed
// addresses and port 21 (sessions made from a stored configuration always connect to 21), and another run of the
// tests on the same machine (a second checkout's suite) wants the same ones at the same time; inside a namespace of
// its own no other run holds them. Where no namespace can be had, the program keeps the machine's network, and
// servers on a fixed address wait while another run holds it (address_patience.h).
#include <QString>

namespace testsupport {

// Call first in main(), before any socket is made or program started: moves the program into a network namespace
// of its own with its loopback interface up. Returns why it could not (the program then stays where it was), or an
// empty text.
QString EnterOwnNetwork();

// Why the program runs in the machine's network; empty when it has one of its own.
QString OwnNetworkMissing();

} // namespace testsupport
