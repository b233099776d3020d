#pragma once
// The machine's IPv4 address as dotted text, used to pick the SMTP server rule for the network the machine
// is on: the first IPv4 address of an interface that is up, running and not loopback, or the empty text.
#include <QString>
#include <functional>

namespace platform {

QString MachineIPv4Address();

// Replaces the lookup (tests); an empty function restores the real one.
void SetMachineAddressProvider(std::function<QString()> provider);

} // namespace platform
