/*
 * Plays scripted HTTP replies to one client at a time. A new connection displaces the previous one
 * and resets the per-connection state; its bytes gather until a whole request is in, which is
 * recorded and answered with the next queued reply or the fallback. From there the reply's flags
 * decide who drives the output: the caller through release(), the socket's bytesWritten signal for
 * an endless stream, a timer for a trickle, or nobody, when everything goes at once. Only the
 * first request of a connection is answered.
 */
#include "support/scripted_http_server.h"

#include "support/reset_connection.h"

namespace testsupport {

// Field names are compared in lower case, so a caller's own length, even a deliberately false one,
// replaces the computed one. The body "missing" with no fields gets "Content-Length: 7".
HttpReply HttpReply::response(int status, const QByteArray& body, const QList<QByteArray>& fields, bool withLength)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n";
    bool hasLength = false;
    for (const QByteArray& f : fields) {
        out += f + "\r\n";
        hasLength = hasLength || f.toLower().startsWith("content-length:");
    }
    if (withLength && !hasLength)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n" + body;
    return {{out}, End::Close};
}

ScriptedHttpServer::ScriptedHttpServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onConnection);
    connect(&m_trickle, &QTimer::timeout, this, &ScriptedHttpServer::trickle);
}

// The client sockets are destroyed with the server; their last signals must not reach handlers of a server
// already half destroyed.
ScriptedHttpServer::~ScriptedHttpServer()
{
    // The accepted sockets are children of the listening server (a member, not a child of this object).
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->disconnect(this);
}

QString ScriptedHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void ScriptedHttpServer::onConnection()
{
    while (m_server.hasPendingConnections()) {
        QTcpSocket* socket = m_server.nextPendingConnection();
        if (m_client) {
            // One connection at a time: the previous one is done with.
            m_client->disconnect(this);
            m_client->abort();
            m_client->deleteLater();
        }
        // A trickle started for the previous client would otherwise go on writing into the new
        // connection.
        m_trickle.stop();
        ++connections;
        clientClosed = false;
        m_client = socket;
        m_in.clear();
        m_answered = false;
        m_next = 0;
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedHttpServer::onData);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == m_client)
                clientClosed = true;
        });
        // m_reply keeps the previous connection's reply until this one's request is complete, so
        // m_answered must be checked too, or an old endless reply could start before the request
        // is read.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            if (socket == m_client && m_reply.endless && m_answered)
                sendMore();
        });
    }
}

void ScriptedHttpServer::onData()
{
    if (!m_client)
        return;
    m_in += m_client->readAll();
    if (m_answered)
        return;
    // A request may arrive in several reads, so nothing is consumed until it is whole. With the
    // blank line found at index 40 and a Content-Length of 5, it takes 40 + 4 + 5 = 49 bytes.
    const qsizetype end = m_in.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    qint64 length = 0;
    for (const QByteArray& line : m_in.left(end).split('\n')) {
        // The prefix is 15 characters long; trimmed() also drops the "\r" that splitting at "\n"
        // leaves. Without the field the length stays 0.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (m_in.size() < end + 4 + length)
        return;
    requests.append(m_in.left(end + 4 + length));
    m_answered = true;
    if (replies.empty()) {
        m_reply = fallback;
    } else {
        m_reply = replies.front();
        replies.pop_front();
    }
    play();
}

void ScriptedHttpServer::play()
{
    if (m_reply.silent)
        return;
    if (m_reply.stepwise) {
        release();
        return;
    }
    for (const QByteArray& piece : m_reply.pieces)
        m_client->write(piece);
    m_next = m_reply.pieces.size();
    // Endless and trickled replies never reach finish(), so their `end` value has no effect.
    if (m_reply.endless)
        sendMore();
    else if (m_reply.trickleMs > 0)
        m_trickle.start(m_reply.trickleMs);
    else
        finish();
}

void ScriptedHttpServer::trickle()
{
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState) {
        m_trickle.stop();
        return;
    }
    m_client->write("x");
    ++endlessSent;
}

void ScriptedHttpServer::release()
{
    if (!m_client || !m_reply.stepwise)
        return;
    if (m_next < m_reply.pieces.size())
        m_client->write(m_reply.pieces[m_next++]);
    if (m_next >= m_reply.pieces.size())
        finish();
}

void ScriptedHttpServer::sendMore()
{
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState)
        return;
    // Small blocks are sent in a batch, so that each write keeps the client busy.
    while (m_client->bytesToWrite() < 256 * 1024 && !m_reply.endlessBlock.isEmpty()) {
        // Refills the socket's buffer up to 256 KiB and returns; bytesWritten calls again as it
        // drains. From an empty buffer, 64 KiB blocks go out four at a time. An empty block would
        // never fill the buffer, hence the check in the loop's condition.
        m_client->write(m_reply.endlessBlock);
        endlessSent += m_reply.endlessBlock.size();
    }
}

void ScriptedHttpServer::finish()
{
    switch (m_reply.end) {
    case HttpReply::End::Close:
        // disconnectFromHost() still sends what is waiting in the write buffer, so the pieces just
        // written are not lost.
        m_client->disconnectFromHost();
        break;
    case HttpReply::End::Reset:
        resetConnection(m_client);
        break;
    case HttpReply::End::KeepOpen:
        break;
    }
}

} // namespace testsupport
