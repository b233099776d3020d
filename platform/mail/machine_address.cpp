/*
 * Finds the machine's address by walking the network interfaces, unless a replacement function has
 * been set, which is then asked on each call.
 */
#include "platform/mail/machine_address.h"

#include <QNetworkInterface>

namespace platform {

namespace {

std::function<QString()>& provider()
{
    // Built on first use, so it exists even when called during static initialization of another
    // source file.
    static std::function<QString()> p;
    return p;
}

QString firstInterfaceAddress()
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            // An interface without a matching entry does not end the search; the next one is
            // tried.
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                return ip.toString();
        }
    }
    return {};
}

} // namespace

QString MachineIPv4Address()
{
    if (provider())
        return provider()();
    return firstInterfaceAddress();
}

void SetMachineAddressProvider(std::function<QString()> p)
{
    provider() = std::move(p);
}

} // namespace platform
