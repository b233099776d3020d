/*
 * Gives the program its own network namespace and keeps the outcome in s_missing, where an empty
 * text means success.
 */
#include "support/own_network.h"

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Not empty at the start, so a program that skips EnterOwnNetwork() still gets a reason from
// OwnNetworkMissing().
QString s_missing = QStringLiteral("the program was not started through EnterOwnNetwork");

QString systemError(const char* what)
{
    return QString("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// A new namespace's loopback interface starts down; up, it holds 127.0.0.1/8 and every address of that range.
QString bringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return systemError("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    QString failure;
    // The flags are read first, so that writing them back with IFF_UP added keeps the others.
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        failure = systemError("reading the loopback interface's flags");
    } else {
        request.ifr_flags |= IFF_UP;
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            failure = systemError("bringing the loopback interface up");
    }
    ::close(fd);
    // The text was built before close(), which could have changed errno.
    return failure;
}

} // namespace

QString EnterOwnNetwork()
{
    s_missing = ::unshare(CLONE_NEWNET) != 0 ? systemError("unshare(CLONE_NEWNET)") : bringLoopbackUp();
    return s_missing;
}

QString OwnNetworkMissing()
{
    return s_missing;
}

} // namespace testsupport
