#include "platform/net/tcp_socket.h"

#include "platform/net/lingering_close.h"
#include "platform/net/socket_descriptor.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHostInfo>
#include <QMetaMethod>
#include <QSocketNotifier>

#include <cerrno>
#include <exception>
#include <unistd.h>

namespace platform {

namespace {

// Bytes asked of the system per read; a read that fills them is followed by another, up to kReadsPerWakeUp.
constexpr qsizetype kReadChunk = 64 * 1024;
constexpr int kReadsPerWakeUp = 16;
// Output written while a socket's activity is being handled collects in the socket's own buffer, up to this much,
// and goes to the system in one piece when that handling ends.
constexpr qint64 kSendBuffer = 64 * 1024;
// Deliveries made in one go (at the end of one piece of socket activity, or by one turn of the event loop) before
// the rest go through the event loop, so that events answering events cannot keep the loop from everything else.
constexpr int kDeliveriesInPlace = 1000;

// Sockets whose events were raised while some socket's activity was being handled: they are delivered when that
// handling ends.
struct DeferredDelivery
{
    int depth = 0;
    std::deque<QPointer<TCPSocket>> sockets;  // with events to deliver
    std::deque<QPointer<TCPSocket>> buffered; // with output to hand to the system
    bool drainPosted = false;                 // a turn of the event loop will deliver what waits
    bool watchingLoop = false;                // the thread's event loop tells us before it waits
    bool waiting() const { return !sockets.empty() || !buffered.empty(); }
};
thread_local DeferredDelivery t_deferred;

int connectErrorCode(int error)
{
    switch (error) {
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ENETDOWN:
        return TCPSocket::NameResolutionError;
    case EADDRINUSE:
        return TCPSocket::AddressInUseError;
    case EAFNOSUPPORT: // no address of the family asked for
        return TCPSocket::NameResolutionError;
    default:
        return TCPSocket::OtherError;
    }
}

int transferErrorCode(int error)
{
    if (error == ECONNRESET || error == EPIPE)
        return TCPSocket::LostConnection;
    return TCPSocket::NameResolutionError; // the network failed under the connection
}

void release(QSocketNotifier*& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    if (t_deferred.depth > 0) {
        // Possibly the notifier whose activation is running now: it goes once that is over.
        notifier->setParent(nullptr);
        notifier->deleteLater();
    } else {
        delete notifier;
    }
    notifier = nullptr;
}

} // namespace

// Marks the handling of a socket's own activity: events raised meanwhile (by any socket) are delivered when it
// ends, in order, without a turn of the event loop. An exception thrown by a handler leaves the scope (and reaches the
// application's handler of unhandled errors); what was still waiting then is delivered from the event loop.
class TCPSocket::EventScope
{
public:
    EventScope() : m_uncaught(std::uncaught_exceptions())
    {
        ++t_deferred.depth;
        watchNestedLoops();
    }
    ~EventScope() noexcept(false)
    {
        struct Leave
        {
            ~Leave()
            {
                if (--t_deferred.depth == 0 && t_deferred.waiting())
                    postDrain(); // a handler threw: the rest goes from the event loop
            }
        } leave;
        if (std::uncaught_exceptions() == m_uncaught)
            drain();
    }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

    // Hands waiting output to the system and delivers waiting events, in order; past kDeliveriesInPlace deliveries
    // the rest goes through the event loop.
    static void drain()
    {
        int budget = kDeliveriesInPlace;
        while (t_deferred.waiting()) {
            if (!t_deferred.buffered.empty()) {
                QPointer<TCPSocket> socket = t_deferred.buffered.front();
                t_deferred.buffered.pop_front();
                if (socket)
                    socket->sendBuffered();
                continue;
            }
            QPointer<TCPSocket> socket = t_deferred.sockets.front();
            t_deferred.sockets.pop_front();
            if (!socket)
                continue;
            if (budget > 0)
                budget -= socket->dispatch(budget);
            else
                socket->postDispatch();
        }
    }

    // One turn of the event loop delivers whatever waits.
    static void postDrain()
    {
        if (t_deferred.drainPosted || !QCoreApplication::instance())
            return;
        t_deferred.drainPosted = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                t_deferred.drainPosted = false;
                EventScope scope; // delivers as it ends
            },
            Qt::QueuedConnection);
    }

private:
    // A handler that runs an event loop of its own (a message box) would hold what other sockets write and raise
    // meanwhile until it returns: before that loop waits, what is waiting goes.
    static void watchNestedLoops()
    {
        if (t_deferred.watchingLoop)
            return;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher)
            return;
        t_deferred.watchingLoop = true;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] {
            if (t_deferred.depth > 0 && t_deferred.waiting())
                postDrain();
        });
        QObject::connect(dispatcher, &QObject::destroyed, [] { t_deferred.watchingLoop = false; });
    }

    int m_uncaught;
};

TCPSocket::TCPSocket(QObject* parent) : QObject(parent) {}

TCPSocket::~TCPSocket()
{
    // Output the system takes at once still goes; with some left, or more to come, the connection is reset. Nothing
    // is posted but the release of a notifier that may be running.
    const bool connected = IsConnected();
    if (connected && !m_outgoing.empty())
        flushOutgoing(false);
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    release(m_readNotifier);
    release(m_writeNotifier);
    if (m_fd >= 0) {
        if ((connected && !m_outgoing.empty()) || m_outputUnfinished)
            net::CloseWithReset(m_fd);
        else
            ::close(m_fd);
    }
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

int TCPSocket::DescriptorWithUnsentOutput() const
{
    // A connection still being made counts too when more is to come: closed now, it would end in order at once.
    if (m_fd >= 0 && m_outputUnfinished)
        return m_fd;
    return IsConnected() && !m_outgoing.empty() ? m_fd : -1;
}

// Ends whatever the socket was doing: a lookup is abandoned, a listener closed, a connection closed after its
// queued output has gone (by a lingering close), or reset at once when `reset` says so.
void TCPSocket::releaseDescriptors(bool reset)
{
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    release(m_readNotifier);
    release(m_writeNotifier);
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    if (m_fd >= 0) {
        const bool connected = m_state == State::Connected;
        if (connected && reset) {
            net::CloseWithReset(m_fd);
        } else {
            if (connected && !m_outgoing.empty())
                flushOutgoing(false); // what the system takes at once; the rest goes after the close
            if (connected && !m_outgoing.empty()) {
                std::erase_if(m_lingering, [](const QPointer<net::LingeringClose>& l) { return l.isNull(); });
                m_lingering.push_back(net::LingeringClose::Start(m_fd, std::move(m_outgoing), m_outgoingOffset));
            } else {
                ::close(m_fd);
            }
        }
        m_fd = -1;
    }
    dropOutput();
    m_addresses.clear();
    m_state = State::Idle;
}

void TCPSocket::dropOutput()
{
    m_outgoing.clear();
    m_outgoingOffset = 0;
    m_buffered = false;
    m_completionOwed = false;
    m_shutdownPending = false;
    m_outputUnfinished = false;
}

// Watches `fd` (the connection, or the listener): both notifiers start disabled.
void TCPSocket::watch(int fd)
{
    release(m_readNotifier);
    release(m_writeNotifier);
    m_readNotifier = new QSocketNotifier(QSocketNotifier::Read, this);
    m_readNotifier->setSocket(fd);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] {
        if (m_state == State::Listening)
            onAcceptable();
        else
            onReadable();
    });
    m_writeNotifier = new QSocketNotifier(QSocketNotifier::Write, this);
    m_writeNotifier->setSocket(fd);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        if (m_state == State::Connecting)
            onConnectOutcome();
        else
            onWritable();
    });
}

void TCPSocket::beginConnection()
{
    releaseDescriptors();
    ++m_connection;
    m_pending.clear();
    m_received.clear();
    m_errorRaised = false;
    m_outputShut = false;
    m_outputOutlivesPeerEnd = false;
    m_peerOutputEnded = false;
    m_lastError = NoError;
    m_connectError = 0;
    m_peerEnd = PeerEnd::None;
}

void TCPSocket::Connect()
{
    beginConnection();
    if (Port < 1 || Port > 65535) {
        raise(Event::Error, InvalidPortError);
        return;
    }
    QHostAddress literal;
    if (literal.setAddress(Address)) {
        m_addresses = {literal};
        connectToNextAddress();
        return;
    }
    m_state = State::LookingUp;
    const quint64 connection = m_connection;
    m_lookupId = QHostInfo::lookupHost(Address, this, [this, connection](const QHostInfo& info) {
        if (connection != m_connection)
            return;
        EventScope scope;
        onLookedUp(info);
    });
}

void TCPSocket::onLookedUp(const QHostInfo& info)
{
    m_lookupId = -1;
    m_addresses.clear();
    for (const QHostAddress& address : info.addresses())
        if (!IPv4Only || address.protocol() == QAbstractSocket::IPv4Protocol)
            m_addresses.append(address);
    if (m_addresses.isEmpty()) {
        m_state = State::Idle;
        failConnection(NameResolutionError);
        return;
    }
    connectToNextAddress();
}

// Tries the addresses left in turn; the error of the last one ends the attempt.
void TCPSocket::connectToNextAddress()
{
    while (!m_addresses.isEmpty()) {
        const QHostAddress address = m_addresses.takeFirst();
        if (IPv4Only && address.protocol() != QAbstractSocket::IPv4Protocol) {
            m_connectError = EAFNOSUPPORT;
            continue;
        }
        const int fd = net::OpenStreamSocket(address);
        if (fd < 0) {
            m_connectError = errno;
            continue;
        }
        const int outcome = net::StartConnect(fd, address, static_cast<quint16>(Port));
        if (outcome != 0 && outcome != EINPROGRESS) {
            ::close(fd);
            m_connectError = outcome;
            continue;
        }
        m_fd = fd;
        watch(fd);
        if (outcome == EINPROGRESS) {
            m_state = State::Connecting;
            m_writeNotifier->setEnabled(true);
        } else {
            m_state = State::Connected;
            m_readNotifier->setEnabled(true);
            raise(Event::Connected);
        }
        return;
    }
    m_state = State::Idle;
    failConnection(connectErrorCode(m_connectError));
}

void TCPSocket::onConnectOutcome()
{
    EventScope scope;
    const int outcome = net::ConnectOutcome(m_fd);
    if (outcome == EINPROGRESS || outcome == EALREADY)
        return;
    if (outcome == ECONNRESET) {
        // The connection was made, and the peer reset it before that was seen here (a refusal is ECONNREFUSED):
        // it is reported as made, then what the peer sent, then the reset (102, not in order).
        m_addresses.clear();
        m_state = State::Connected;
        m_writeNotifier->setEnabled(false);
        raise(Event::Connected);
        notePeerEnd(PeerEnd::Reset);
        onPeerClosed();
        return;
    }
    if (outcome != 0) {
        release(m_readNotifier);
        release(m_writeNotifier);
        ::close(m_fd);
        m_fd = -1;
        m_connectError = outcome;
        connectToNextAddress();
        return;
    }
    m_addresses.clear();
    m_state = State::Connected;
    m_writeNotifier->setEnabled(false);
    m_readNotifier->setEnabled(true);
    raise(Event::Connected);
}

bool TCPSocket::Listen()
{
    if (Port < 0 || Port > 65535) {
        m_lastError = InvalidPortError;
        return false;
    }
    if (IsListening() && (Port == 0 || ListeningPort() == Port))
        return true;
    beginConnection();
    QHostAddress bindAddress(QHostAddress::AnyIPv4);
    if (!Address.isEmpty() && !bindAddress.setAddress(Address)) {
        m_lastError = OtherError;
        return false;
    }
    const int fd = net::OpenStreamSocket(bindAddress);
    const int outcome = fd < 0 ? errno : net::BindAndListen(fd, bindAddress, static_cast<quint16>(Port));
    if (outcome != 0) {
        if (fd >= 0)
            ::close(fd);
        m_lastError = outcome == EADDRINUSE ? AddressInUseError : OtherError;
        return false;
    }
    m_listenFd = fd;
    m_state = State::Listening;
    watch(fd);
    m_readNotifier->setEnabled(true);
    return true;
}

void TCPSocket::onAcceptable()
{
    EventScope scope;
    for (;;) {
        QHostAddress peer;
        const int fd = net::AcceptOne(m_listenFd, &peer);
        if (fd < 0) {
            // Out of descriptors (or memory), a waiting connection would wake the listener again at once, without end.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                failConnection(OtherError);
            return;
        }
        const bool allowed = AcceptFrom.isNull() || net::PlainAddress(peer) == net::PlainAddress(AcceptFrom);
        if (!allowed) {
            ::close(fd);
            continue;
        }
        // One connection: the listener closes, and the accepted connection takes its place.
        release(m_readNotifier);
        release(m_writeNotifier);
        ::close(m_listenFd);
        m_listenFd = -1;
        m_fd = fd;
        m_state = State::Connected;
        watch(fd);
        m_readNotifier->setEnabled(true);
        raise(Event::Connected);
        return;
    }
}

bool TCPSocket::IsListening() const
{
    return m_state == State::Listening;
}

int TCPSocket::ListeningPort() const
{
    if (m_listenFd < 0)
        return 0;
    quint16 port = 0;
    net::LocalAddressOf(m_listenFd, &port);
    return port;
}

void TCPSocket::Write(const QByteArray& data)
{
    if (!IsConnected() || m_shutdownPending || m_outputShut) {
        m_lastError = InvalidStateError;
        raise(Event::Error, InvalidStateError);
        return;
    }
    if (data.isEmpty()) {
        if (m_outgoing.empty())
            raise(Event::SendComplete);
        else
            m_completionOwed = true; // when what is queued has gone
        return;
    }
    m_outgoing.push_back(data);
    m_completionOwed = true;
    if (m_writeNotifier->isEnabled())
        return; // waiting for room already
    if (t_deferred.depth > 0 && BytesLeftToSend() < kSendBuffer) {
        // Goes with whatever else is written before this handling ends, in one call to the system.
        if (!m_buffered) {
            m_buffered = true;
            t_deferred.buffered.emplace_back(this);
        }
        return;
    }
    sendBuffered();
}

// Hands the socket's buffer to the system as far as it takes it; SendComplete follows when all has gone, else the
// rest waits for room.
void TCPSocket::sendBuffered()
{
    m_buffered = false;
    if (!IsConnected() || m_outgoing.empty() || m_writeNotifier->isEnabled())
        return;
    if (!flushOutgoing(true))
        return;
    if (!m_outgoing.empty())
        m_writeNotifier->setEnabled(true);
    else
        outputGone();
}

// Everything written has gone to the system: a pending end of output follows it, and the SendComplete due is raised.
void TCPSocket::outputGone()
{
    if (m_shutdownPending) {
        m_shutdownPending = false;
        if (!net::ShutdownOutput(m_fd)) {
            failConnection(transferErrorCode(errno));
            return;
        }
        m_outputShut = true;
    }
    if (m_completionOwed) {
        m_completionOwed = false;
        raise(Event::SendComplete);
    }
}

// Hands queued output to the system as far as it takes it. False when the connection failed: then, if `report`,
// the failure is raised.
bool TCPSocket::flushOutgoing(bool report)
{
    while (!m_outgoing.empty()) {
        const qint64 sent = net::SendQueued(m_fd, m_outgoing, m_outgoingOffset);
        if (sent < 0) {
            const int error = errno;
            if (!report)
                return false;
            if (transferErrorCode(error) == LostConnection) {
                // The send took the reset's error: a read that follows finds only the end of the stream.
                notePeerEnd(PeerEnd::Reset);
                onPeerClosed();
            } else
                failConnection(transferErrorCode(error));
            return false;
        }
        if (sent == 0)
            return true; // no room now
        qint64 left = sent;
        while (left > 0) {
            const qint64 inFront = m_outgoing.front().size() - m_outgoingOffset;
            if (left < inFront) {
                m_outgoingOffset += left;
                break;
            }
            left -= inFront;
            m_outgoing.pop_front();
            m_outgoingOffset = 0;
        }
    }
    return true;
}

void TCPSocket::onWritable()
{
    QPointer<TCPSocket> self(this);
    const quint64 connection = m_connection;
    {
        EventScope scope;
        if (!flushOutgoing(true))
            return;
        if (m_outgoing.empty())
            outputGone(); // handlers, run as the scope ends, may write more
    }
    // Only the notifier of this connection: a handler may have closed it and begun another.
    if (self && m_connection == connection && m_writeNotifier && m_outgoing.empty())
        m_writeNotifier->setEnabled(false);
}

QByteArray TCPSocket::ReadAll()
{
    QByteArray data;
    data.swap(m_received);
    return data;
}

bool TCPSocket::ReadAllInto(const std::function<bool(const QByteArray&)>& write)
{
    const bool written = m_received.isEmpty() || write(m_received);
    m_received.resize(0); // keeps the allocation, for the next arrivals to be read straight into it
    if (m_received.capacity() < kReadChunk)
        m_received.reserve(kReadChunk);
    return written;
}

qint64 TCPSocket::BytesLeftToSend() const
{
    qint64 left = -m_outgoingOffset;
    for (const QByteArray& chunk : m_outgoing)
        left += chunk.size();
    return left;
}

// Appends what the system holds for the connection to the received bytes. False when the read failed (raised);
// *peerClosed tells that the peer has closed its side.
bool TCPSocket::readFromSystem(bool* peerClosed)
{
    *peerClosed = false;
    if (m_peerOutputEnded)
        return true; // nothing more comes; a reset shows on the output
    for (int round = 0; round < kReadsPerWakeUp; ++round) {
        const qsizetype before = m_received.size();
        qint64 got;
        if (m_received.capacity() - before >= kReadChunk) {
            m_received.resize(before + kReadChunk); // no copy, no fill: within the allocation
            got = ::read(m_fd, m_received.data() + before, kReadChunk);
            m_received.resize(before + qMax<qint64>(got, 0));
        } else {
            static thread_local char scratch[kReadChunk];
            got = ::read(m_fd, scratch, sizeof(scratch));
            if (got > 0)
                m_received.append(scratch, got);
        }
        if (got == 0) {
            if (m_outputOutlivesPeerEnd && m_state == State::Connected) {
                endPeerOutput();
                return true;
            }
            notePeerEnd(PeerEnd::InOrder);
            *peerClosed = true;
            return true;
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            const int error = errno;
            if (transferErrorCode(error) == LostConnection) {
                notePeerEnd(PeerEnd::Reset);
                *peerClosed = true;
            } else
                failConnection(transferErrorCode(error));
            return *peerClosed;
        }
        if (got < kReadChunk)
            return true; // the system had no more
    }
    return true;
}

// The peer has ended its output and the connection stays for ours: it is read no more (the end of the stream would
// wake the reader again and again). A reset of the peer's then shows as the error of a send.
void TCPSocket::endPeerOutput()
{
    m_peerOutputEnded = true;
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
}

void TCPSocket::onReadable()
{
    EventScope scope;
    const qsizetype before = m_received.size();
    bool peerClosed = false;
    if (!readFromSystem(&peerClosed))
        return;
    if (m_received.size() > before)
        raise(Event::DataAvailable);
    if (peerClosed)
        onPeerClosed();
}

void TCPSocket::Poll()
{
    // Hands every received byte over now, in order (what the system holds comes with its own wake-up).
    if (m_received.isEmpty())
        return;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->event == Event::DataAvailable)
            it = m_pending.erase(it);
        else
            ++it;
    }
    deliver(Event::DataAvailable, 0);
}

bool TCPSocket::SendNow()
{
    if (m_errorRaised || !IsConnected())
        return false;
    const bool fitsBuffer = m_buffered && BytesLeftToSend() < kSendBuffer;
    if (!fitsBuffer) {
        m_buffered = false;
        if (m_writeNotifier->isEnabled() || !flushOutgoing(true) || !m_outgoing.empty())
            return false;
    }
    m_completionOwed = false;
    if (m_outgoing.empty())
        outputGone();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->event == Event::SendComplete && it->connection == m_connection)
            it = m_pending.erase(it);
        else
            ++it;
    }
    return true;
}

// The peer closed (or reset) the connection: what it sent before is handed over first, then the error.
void TCPSocket::onPeerClosed()
{
    if (m_fd < 0 || m_errorRaised)
        return;
    const qsizetype before = m_received.size();
    bool peerClosed = false;
    readFromSystem(&peerClosed);
    if (m_errorRaised)
        return;
    if (m_received.size() > before)
        raise(Event::DataAvailable);
    failConnection(LostConnection);
}

// The first sign of the peer's end counts: an end of stream read before a reset was an orderly close, and the
// read after a reset reports the end of the stream.
void TCPSocket::notePeerEnd(PeerEnd end)
{
    if (m_peerEnd == PeerEnd::None)
        m_peerEnd = end;
}

// Ends the connection with `code`: the descriptor is closed at once (queued output dropped) and Error raised.
void TCPSocket::failConnection(int code)
{
    if (m_errorRaised)
        return;
    release(m_readNotifier);
    release(m_writeNotifier);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    dropOutput();
    m_state = State::Idle;
    m_errorRaised = true;
    m_lastError = code;
    raise(Event::Error, code);
}

void TCPSocket::Close()
{
    releaseDescriptors();
    ++m_connection;
    m_pending.clear();
    m_errorRaised = false;
    m_outputShut = false;
    m_outputOutlivesPeerEnd = false;
    m_peerOutputEnded = false;
    m_peerEnd = PeerEnd::None;
}

void TCPSocket::Abort()
{
    for (const QPointer<net::LingeringClose>& lingering : m_lingering)
        if (lingering)
            lingering->Abort();
    m_lingering.clear();
    releaseDescriptors(true);
    ++m_connection;
    m_pending.clear();
    m_errorRaised = false;
    m_outputShut = false;
    m_outputOutlivesPeerEnd = false;
    m_peerOutputEnded = false;
    m_peerEnd = PeerEnd::None;
}

void TCPSocket::ShutdownOutput()
{
    if (!IsConnected() || m_errorRaised) {
        m_lastError = InvalidStateError;
        raise(Event::Error, InvalidStateError);
        return;
    }
    if (m_shutdownPending || m_outputShut)
        return;
    m_shutdownPending = true;
    if (m_outgoing.empty())
        outputGone();
    // else when the output has gone
}

qint64 TCPSocket::BytesUnacknowledged() const
{
    return IsConnected() ? net::UnacknowledgedBytes(m_fd) : 0;
}

bool TCPSocket::HasUnreadInput() const
{
    return !m_received.isEmpty() || (IsConnected() && net::UnreadBytes(m_fd) > 0);
}

bool TCPSocket::IsConnected() const
{
    return m_state == State::Connected && m_fd >= 0;
}

QString TCPSocket::LocalAddress() const
{
    if (m_fd >= 0)
        return net::PlainAddress(net::LocalAddressOf(m_fd));
    if (m_listenFd >= 0)
        return net::PlainAddress(net::LocalAddressOf(m_listenFd));
    return {};
}

QString TCPSocket::RemoteAddress() const
{
    return m_fd >= 0 && m_state == State::Connected ? net::PlainAddress(net::PeerAddressOf(m_fd)) : QString();
}

int TCPSocket::LocalPort() const
{
    if (m_fd >= 0) {
        quint16 port = 0;
        net::LocalAddressOf(m_fd, &port);
        return port;
    }
    return ListeningPort();
}

void TCPSocket::raise(Event event, int code)
{
    if (event == Event::Error)
        m_lastError = code;
    static const QMetaMethod sendComplete = QMetaMethod::fromSignal(&TCPSocket::SendComplete);
    if (event == Event::SendComplete && !isSignalConnected(sendComplete))
        return; // nobody waits for it
    m_pending.push_back({event, code, m_connection});
    scheduleDispatch();
}

void TCPSocket::scheduleDispatch()
{
    if (m_dispatchQueued)
        return;
    if (t_deferred.depth > 0) {
        m_dispatchQueued = true;
        t_deferred.sockets.emplace_back(this);
    } else {
        postDispatch();
    }
}

void TCPSocket::postDispatch()
{
    m_dispatchQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { dispatch(kDeliveriesInPlace); }, Qt::QueuedConnection);
}

// Delivers the pending events, at most `budget` of them (the rest follow from the event loop); returns how many it
// delivered. A handler that throws leaves the rest to be delivered later.
int TCPSocket::dispatch(int budget)
{
    m_dispatchQueued = false;
    QPointer<TCPSocket> self(this);
    int delivered = 0;
    struct Rest
    {
        QPointer<TCPSocket>& self;
        ~Rest()
        {
            if (self && !self->m_pending.empty() && !self->m_dispatchQueued)
                self->postDispatch();
        }
    } rest{self};
    while (self && !m_pending.empty() && delivered < budget) {
        const Pending next = m_pending.front();
        m_pending.pop_front();
        if (next.connection != m_connection)
            continue;
        ++delivered;
        deliver(next.event, next.code);
    }
    return delivered;
}

void TCPSocket::deliver(Event event, int code)
{
    switch (event) {
    case Event::Connected:
        emit Connected();
        break;
    case Event::DataAvailable:
        // Coalesced: one event may cover several arrivals, and none is raised for bytes already taken.
        if (!m_received.isEmpty())
            emit DataAvailable();
        break;
    case Event::SendComplete:
        emit SendComplete(false);
        break;
    case Event::Error:
        emit Error(code);
        break;
    }
}

} // namespace platform
