#include "platform/net/tcp_socket.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace platform {

namespace {

QString plainAddress(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

TCPSocket::TCPSocket(QObject* parent) : QObject(parent) {}

TCPSocket::~TCPSocket()
{
    // Children go with this object; nothing is posted (a destructor may run while the application shuts down).
    if (m_server)
        m_server->disconnect(this);
    if (m_socket)
        m_socket->disconnect(this);
}

int TCPSocket::mapError(int qtError)
{
    switch (static_cast<QAbstractSocket::SocketError>(qtError)) {
    case QAbstractSocket::RemoteHostClosedError:
        return LostConnection;
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
        return NameResolutionError;
    case QAbstractSocket::AddressInUseError:
        return AddressInUseError;
    case QAbstractSocket::OperationError:
        return InvalidStateError;
    default:
        return OtherError;
    }
}

void TCPSocket::adopt(QTcpSocket* socket)
{
    m_socket = socket;
    socket->setParent(this);
    connect(socket, &QTcpSocket::connected, this, [this] { raise(Event::Connected); });
    connect(socket, &QTcpSocket::readyRead, this, [this] { pull(); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket && m_socket->bytesToWrite() == 0)
            raise(Event::SendComplete);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] { onPeerClosed(); });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { onSocketError(error); });
}

void TCPSocket::detach()
{
    if (m_server) {
        m_server->disconnect(this);
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    if (m_socket) {
        m_socket->disconnect(this);
        // Let queued output drain: the socket lives on, parentless, until it has closed.
        m_socket->setParent(nullptr);
        QTcpSocket* socket = m_socket;
        m_socket = nullptr;
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
        } else {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
        }
    }
}

void TCPSocket::beginConnection()
{
    detach();
    ++m_connection;
    m_pending.clear();
    m_received.clear();
    m_errorRaised = false;
    m_lastError = NoError;
}

void TCPSocket::Connect()
{
    beginConnection();
    if (Port < 1 || Port > 65535) {
        raise(Event::Error, InvalidPortError);
        return;
    }
    auto* socket = new QTcpSocket(this);
    adopt(socket);
    socket->connectToHost(Address, static_cast<quint16>(Port), QIODevice::ReadWrite,
                          IPv4Only ? QAbstractSocket::IPv4Protocol : QAbstractSocket::AnyIPProtocol);
}

bool TCPSocket::Listen()
{
    if (Port < 0 || Port > 65535) {
        m_lastError = InvalidPortError;
        return false;
    }
    if (m_server && m_server->isListening() && (Port == 0 || m_server->serverPort() == Port))
        return true;
    beginConnection();
    auto* server = new QTcpServer(this);
    QHostAddress bindAddress = Address.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(Address);
    if (!server->listen(bindAddress, static_cast<quint16>(Port))) {
        m_lastError = mapError(server->serverError());
        if (server->serverError() == QAbstractSocket::AddressInUseError)
            m_lastError = AddressInUseError;
        delete server;
        return false;
    }
    m_server = server;
    connect(server, &QTcpServer::newConnection, this, &TCPSocket::onNewConnection);
    return true;
}

void TCPSocket::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* incoming = m_server->nextPendingConnection();
        const bool allowed = AcceptFrom.isNull() || plainAddress(incoming->peerAddress()) == plainAddress(AcceptFrom);
        if (!allowed || m_socket) {
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        m_server->disconnect(this);
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
        adopt(incoming);
        raise(Event::Connected);
        if (incoming->bytesAvailable() > 0)
            pull();
        if (incoming->state() != QAbstractSocket::ConnectedState)
            onPeerClosed();
    }
}

bool TCPSocket::IsListening() const
{
    return m_server && m_server->isListening();
}

int TCPSocket::ListeningPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void TCPSocket::Write(const QByteArray& data)
{
    if (!IsConnected()) {
        m_lastError = InvalidStateError;
        raise(Event::Error, InvalidStateError);
        return;
    }
    if (data.isEmpty()) {
        raise(Event::SendComplete);
        return;
    }
    m_socket->write(data);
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
    m_received.resize(0); // keeps the allocation
    return written;
}

qint64 TCPSocket::BytesLeftToSend() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

// Appends what the system socket holds to the received bytes, read straight into their buffer (QIODevice::readAll
// would first copy it into an array of its own).
void TCPSocket::takeFromSocket()
{
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return;
    const qsizetype before = m_received.size();
    m_received.resize(before + available);
    const qint64 read = m_socket->read(m_received.data() + before, available);
    m_received.resize(before + qMax<qint64>(read, 0));
}

void TCPSocket::pull()
{
    if (!m_socket)
        return;
    const qsizetype before = m_received.size();
    takeFromSocket();
    if (m_received.size() == before)
        return;
    raise(Event::DataAvailable);
}

void TCPSocket::Poll()
{
    if (!m_socket)
        return;
    // Take what Qt has already read from the system, and hand every received byte over now, in order.
    // (No blocking wait: Qt's own zero-time waits disturb its write notifications.)
    takeFromSocket();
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
    if (!m_socket || m_errorRaised || !IsConnected())
        return false;
    if (m_socket->bytesToWrite() > 0)
        m_socket->flush();
    if (!m_socket || m_errorRaised || !IsConnected() || m_socket->bytesToWrite() > 0)
        return false;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->event == Event::SendComplete && it->connection == m_connection)
            it = m_pending.erase(it);
        else
            ++it;
    }
    return true;
}

void TCPSocket::onPeerClosed()
{
    if (!m_socket || m_errorRaised)
        return;
    pull();
    m_errorRaised = true;
    m_lastError = LostConnection;
    raise(Event::Error, LostConnection);
}

void TCPSocket::onSocketError(int qtError)
{
    if (!m_socket || m_errorRaised)
        return;
    const int code = mapError(qtError);
    if (code == LostConnection) {
        onPeerClosed();
        return;
    }
    m_errorRaised = true;
    m_lastError = code;
    raise(Event::Error, code);
}

void TCPSocket::Close()
{
    detach();
    ++m_connection;
    m_pending.clear();
    m_errorRaised = false;
}

bool TCPSocket::IsConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString TCPSocket::LocalAddress() const
{
    if (m_socket)
        return plainAddress(m_socket->localAddress());
    if (m_server)
        return plainAddress(m_server->serverAddress());
    return {};
}

QString TCPSocket::RemoteAddress() const
{
    return m_socket ? plainAddress(m_socket->peerAddress()) : QString();
}

int TCPSocket::LocalPort() const
{
    if (m_socket)
        return m_socket->localPort();
    return ListeningPort();
}

void TCPSocket::raise(Event event, int code)
{
    if (event == Event::Error)
        m_lastError = code;
    m_pending.push_back({event, code, m_connection});
    scheduleDispatch();
}

void TCPSocket::scheduleDispatch()
{
    if (m_dispatchQueued)
        return;
    m_dispatchQueued = true;
    QMetaObject::invokeMethod(this, &TCPSocket::dispatch, Qt::QueuedConnection);
}

void TCPSocket::dispatch()
{
    m_dispatchQueued = false;
    QPointer<TCPSocket> self(this);
    while (self && !m_pending.empty()) {
        const Pending next = m_pending.front();
        m_pending.pop_front();
        if (next.connection == m_connection)
            deliver(next.event, next.code);
    }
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
