#include "platform/net/socket_descriptor.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform::net {

namespace {

bool toSockAddr(const QHostAddress& address, quint16 port, sockaddr_storage* storage, socklen_t* length)
{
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
    if (port)
        *port = 0;
    return {};
}

bool makeNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0)
        return false;
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
#endif
    return true;
}

// Holds a closed connection's descriptor until its last output has gone.
class Lingerer : public QObject
{
public:
    Lingerer(int fd, std::deque<QByteArray> queued, qsizetype offset)
        : m_fd(fd), m_queued(std::move(queued)), m_offset(offset), m_notifier(QSocketNotifier::Write, this)
    {
        m_notifier.setSocket(fd);
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { sendMore(); });
        m_notifier.setEnabled(true);
        m_giveUp.setSingleShot(true);
        connect(&m_giveUp, &QTimer::timeout, this, [this] { finish(); });
        m_giveUp.start(kGiveUpMs);
    }
    ~Lingerer() override
    {
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }

private:
    static constexpr int kGiveUpMs = 60'000;

    void sendMore()
    {
        while (!m_queued.empty()) {
            const qint64 sent = SendQueued(m_fd, m_queued, m_offset);
            if (sent < 0)
                return finish();
            if (sent == 0)
                return; // the system's buffer is full: wait for room
            m_offset += sent;
            while (!m_queued.empty() && m_offset >= m_queued.front().size()) {
                m_offset -= m_queued.front().size();
                m_queued.pop_front();
            }
        }
        finish();
    }
    void finish()
    {
        m_notifier.setEnabled(false);
        m_giveUp.stop();
        deleteLater();
    }

    int m_fd;
    std::deque<QByteArray> m_queued;
    qsizetype m_offset;
    QSocketNotifier m_notifier;
    QTimer m_giveUp;
};

} // namespace

int OpenStreamSocket(const QHostAddress& address)
{
    const int family = address.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET;
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (!makeNonBlocking(fd)) {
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
    return errno == EINTR ? EINPROGRESS : errno;
}

int ConnectOutcome(int fd)
{
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        return errno;
    return error;
}

int BindAndListen(int fd, const QHostAddress& address, quint16 port)
{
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
        socklen_t length = sizeof(storage);
        const int fd = ::accept(listenFd, reinterpret_cast<sockaddr*>(&storage), &length);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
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
    constexpr size_t kMaxPieces = 64;
    iovec pieces[kMaxPieces];
    size_t count = 0;
    for (auto it = queued.begin(); it != queued.end() && count < kMaxPieces; ++it, ++count) {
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
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

void CloseAfterSending(int fd, std::deque<QByteArray> queued, qsizetype offset)
{
    if (queued.empty()) {
        ::close(fd);
        return;
    }
    new Lingerer(fd, std::move(queued), offset); // deletes itself when done
}

} // namespace platform::net
