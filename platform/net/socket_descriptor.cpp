/*
 * Wraps the POSIX socket calls for stream connections and translates between QHostAddress and the
 * system's address structures. A client descriptor goes through OpenStreamSocket, StartConnect
 * and, if that is still in progress, ConnectOutcome once it is writable; a listener goes through
 * OpenStreamSocket, BindAndListen and AcceptOne. No state is kept between calls: the caller owns
 * each descriptor returned and also keeps the output queue and its offset. Failures come back
 * either as an error number or as -1 with the reason in errno, so callers must read errno before
 * making another system call.
 */
#include "platform/net/socket_descriptor.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif

namespace platform::net {

namespace {

bool toSockAddr(const QHostAddress& address, quint16 port, sockaddr_storage* storage, socklen_t* length)
{
    // Clears the fields not set below, such as the IPv6 flow information, which would otherwise
    // hold stack garbage.
    std::memset(storage, 0, sizeof(*storage));
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        *length = sizeof(sockaddr_in);
        return true;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof(bytes.c));
        in6->sin6_scope_id = address.scopeId().toUInt();
        *length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

QHostAddress fromSockAddr(const sockaddr_storage& storage, quint16* port)
{
    if (storage.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(storage);
        if (port)
            *port = ntohs(in.sin_port);
        return QHostAddress(ntohl(in.sin_addr.s_addr));
    }
    if (storage.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
        if (port)
            *port = ntohs(in6.sin6_port);
        return QHostAddress(reinterpret_cast<const quint8*>(&in6.sin6_addr));
    }
    // Another address family yields a null address and port 0.
    if (port)
        *port = 0;
    return {};
}

bool makeNonBlocking(int fd)
{
    // The present flags are read first so that adding O_NONBLOCK keeps the others.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0)
        return false;
#ifdef SO_NOSIGPIPE
    // Where this option exists, it stops SIGPIPE for the whole socket; elsewhere kSendFlags does
    // so for each send.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
#endif
    return true;
}

} // namespace

int OpenStreamSocket(const QHostAddress& address)
{
    // Anything but IPv6 gets an IPv4 socket; an address of neither family is then refused by
    // toSockAddr with EAFNOSUPPORT.
    const int family = address.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET;
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (!makeNonBlocking(fd)) {
        // close may overwrite errno, and the caller needs the reason for the first failure.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int StartConnect(int fd, const QHostAddress& address, quint16 port)
{
    sockaddr_storage storage;
    socklen_t length = 0;
    if (!toSockAddr(address, port, &storage, &length))
        return EAFNOSUPPORT;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0)
        return 0;
    // An interrupted connect carries on in the background, so it is reported as in progress and
    // its result is collected by ConnectOutcome.
    return errno == EINTR ? EINPROGRESS : errno;
}

int ConnectOutcome(int fd)
{
    // Reading SO_ERROR also clears it, so a failure is reported once; a second call could return
    // 0.
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        return errno;
    return error;
}

int BindAndListen(int fd, const QHostAddress& address, quint16 port)
{
    // Lets a restarted listener bind its port while old connections on it are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_storage storage;
    socklen_t length = 0;
    if (!toSockAddr(address, port, &storage, &length))
        return EAFNOSUPPORT;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) < 0 || ::listen(fd, SOMAXCONN) < 0)
        return errno;
    return 0;
}

int AcceptOne(int listenFd, QHostAddress* peer)
{
    sockaddr_storage storage;
    for (;;) {
        // accept overwrites the length with the size it used, so it is set anew for each try.
        socklen_t length = sizeof(storage);
        const int fd = ::accept(listenFd, reinterpret_cast<sockaddr*>(&storage), &length);
        if (fd < 0) {
            // A connection that died while waiting is skipped, since another may be queued behind
            // it.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // errno is left for the caller, which tells an empty queue (EAGAIN) from a real
            // failure.
            return -1;
        }
        if (!makeNonBlocking(fd)) {
            ::close(fd);
            continue;
        }
        if (peer)
            *peer = fromSockAddr(storage, nullptr);
        return fd;
    }
}

QHostAddress LocalAddressOf(int fd, quint16* port)
{
    sockaddr_storage storage;
    socklen_t length = sizeof(storage);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) < 0) {
        if (port)
            *port = 0;
        return {};
    }
    return fromSockAddr(storage, port);
}

QHostAddress PeerAddressOf(int fd)
{
    sockaddr_storage storage;
    socklen_t length = sizeof(storage);
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) < 0)
        return {};
    return fromSockAddr(storage, nullptr);
}

QString PlainAddress(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

qint64 SendQueued(int fd, const std::deque<QByteArray>& queued, qsizetype offset)
{
    // Bounds the array on the stack; with 100 pieces queued, one call offers the first 64 and the
    // caller's loop comes back for the rest.
    constexpr size_t kMaxPieces = 64;
    iovec pieces[kMaxPieces];
    size_t count = 0;
    for (auto it = queued.begin(); it != queued.end() && count < kMaxPieces; ++it, ++count) {
        // Only the first piece can be partly sent: with offset 10 and a first piece of 100 bytes,
        // the call offers its last 90, then the following pieces whole.
        const qsizetype skip = count == 0 ? offset : 0;
        pieces[count].iov_base = const_cast<char*>(it->constData() + skip);
        pieces[count].iov_len = static_cast<size_t>(it->size() - skip);
    }
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = count;
    for (;;) {
        const ssize_t sent = ::sendmsg(fd, &message, kSendFlags);
        if (sent >= 0)
            return sent;
        if (errno == EINTR)
            continue;
        // No room is reported as 0, not as an error. Callers take 0 as "wait until writable", so
        // they call this only with output queued.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

void ResetOnClose(int fd)
{
    // Lingering on with a time of zero makes close discard unsent data and send a reset.
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
}

void CloseWithReset(int fd)
{
    // The option must be set before the close, which acts on it.
    ResetOnClose(fd);
    ::close(fd);
}

bool ShutdownOutput(int fd)
{
    return ::shutdown(fd, SHUT_WR) == 0;
}

qint64 UnacknowledgedBytes(int fd)
{
#ifdef SIOCOUTQ
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) < 0)
        return -1;
    return queued;
#elif defined(SO_NWRITE)
    int queued = 0;
    socklen_t length = sizeof(queued);
    if (::getsockopt(fd, SOL_SOCKET, SO_NWRITE, &queued, &length) < 0)
        return -1;
    return queued;
#else
    (void)fd;
    return -1;
#endif
}

qint64 UnreadBytes(int fd)
{
    // The count is 0 both when nothing has arrived and when only the end of the stream is left, so
    // it cannot show that the peer has closed.
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) < 0)
        return -1;
    return waiting;
}

} // namespace platform::net
