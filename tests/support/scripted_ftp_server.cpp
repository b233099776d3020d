#include "support/scripted_ftp_server.h"

#include <QTimer>

namespace testsupport {

ScriptedFtpServer::ScriptedFtpServer()
{
    m_control.listen(QHostAddress("127.0.0.1"), 0);
    connect(&m_control, &QTcpServer::newConnection, this, [this] {
        QTcpSocket* socket = m_control.nextPendingConnection();
        if (m_client) {
            socket->abort();
            return;
        }
        m_client = socket;
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedFtpServer::onControl);
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            if (!m_closeAfterSend)
                controlClosedByPeer = true;
        });
        send(greeting);
    });
    connect(&m_passive, &QTcpServer::newConnection, this,
            [this] { onDataConnected(m_passive.nextPendingConnection()); });
}

void ScriptedFtpServer::onControl()
{
    m_in += m_client->readAll();
    int end;
    while ((end = m_in.indexOf("\r\n")) >= 0) {
        const QByteArray line = m_in.left(end);
        m_in.remove(0, end + 2);
        onLine(line);
    }
}

void ScriptedFtpServer::onLine(const QByteArray& line)
{
    commands << QString::fromLatin1(line);
    const QString verb = QString::fromLatin1(line.split(' ').first()).toUpper();
    const QString argument = QString::fromLatin1(line.mid(verb.size() + 1));
    if (m_listingHeld) {
        m_listingHeld = false;
        sendListing();
    }
    if (closeOn.contains(verb))
        m_closeAfterSend = true;
    if (replies.contains(verb)) {
        send(replies.value(verb));
        return;
    }
    if (verb == "USER")
        send("331 Password required.\r\n");
    else if (verb == "PASS")
        send("230 Logged in.\r\n");
    else if (verb == "TYPE" || verb == "NOOP")
        send("200 OK.\r\n");
    else if (verb == "CWD" || verb == "CDUP")
        send("250 OK.\r\n");
    else if (verb == "RETR") {
        send("150 Opening data connection.\r\n");
        if (m_data) {
            m_data->write(retrData);
            m_data->flush();
            if (retrCut)
                m_data->abort();
            else
                m_data->disconnectFromHost();
        }
        send(retrCut ? "426 Connection closed; transfer aborted.\r\n" : "226 Transfer complete.\r\n");
    } else if (verb == "LIST" || verb == "NLST") {
        send("150 Here comes the listing.\r\n");
        if (listingAfterReply) {
            send("226 Transfer complete.\r\n");
            m_listingHeld = true;
            return;
        }
        sendListing();
        send("226 Transfer complete.\r\n");
    } else if (verb == "QUIT") {
        m_closeAfterSend = true;
        send("221 Bye.\r\n");
    } else if (verb == "PASV")
        openPassive();
    else if (verb == "PORT")
        connectActive(argument);
    else if (verb == "STOR") {
        m_storing = true;
        send("150 Opening data connection.\r\n");
        if (m_dataClosed)
            finishStore();
    } else
        send("500 Unknown command.\r\n");
}

void ScriptedFtpServer::send(const QByteArray& bytes)
{
    for (char c : bytes)
        m_out.push_back(c);
    pump();
}

void ScriptedFtpServer::pump()
{
    if (!m_client)
        return;
    if (!slow) {
        QByteArray all;
        for (char c : m_out)
            all += c;
        m_out.clear();
        m_client->write(all);
    } else if (!m_out.empty()) {
        if (m_pumping)
            return;
        m_pumping = true;
        m_client->write(QByteArray(1, m_out.front()));
        m_out.pop_front();
        m_client->flush();
        QTimer::singleShot(1, this, [this] {
            m_pumping = false;
            pump();
        });
        return;
    }
    if (m_out.empty() && m_closeAfterSend && m_client)
        m_client->disconnectFromHost();
}

void ScriptedFtpServer::openPassive()
{
    if (!m_passive.isListening())
        m_passive.listen(QHostAddress("127.0.0.1"), 0);
    const int p = m_passive.serverPort();
    send(QString("227 Entering Passive Mode (127,0,0,1,%1,%2).\r\n").arg(p / 256).arg(p % 256).toLatin1());
}

void ScriptedFtpServer::connectActive(const QString& argument)
{
    const QStringList f = argument.split(',');
    if (f.size() != 6) {
        send("501 Bad PORT.\r\n");
        return;
    }
    const QString host = f.mid(0, 4).join('.');
    const int p = f[4].toInt() * 256 + f[5].toInt();
    if (!foreignSource.isEmpty()) {
        auto* foreign = new QTcpSocket(this);
        foreign->bind(QHostAddress(foreignSource));
        foreign->connectToHost(host, p);
        connect(foreign, &QTcpSocket::readyRead, this, [this, foreign] {
            foreign->readAll();
            foreignAccepted = true;
        });
    }
    auto* socket = new QTcpSocket(this);
    socket->bind(QHostAddress(activeSource));
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        onDataConnected(socket);
        send("200 PORT command successful.\r\n");
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError && socket->state() != QAbstractSocket::ConnectedState &&
            !m_data)
            send("425 Cannot open data connection.\r\n");
    });
    // Connect once the foreign attempt has had its chance, so the client sees it first.
    QTimer::singleShot(foreignSource.isEmpty() ? 0 : 50, this, [socket, host, p] { socket->connectToHost(host, p); });
}

void ScriptedFtpServer::onDataConnected(QTcpSocket* socket)
{
    m_data = socket;
    stored.clear();
    m_dataClosed = false;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { stored += socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        stored += socket->readAll();
        m_dataClosed = true;
        if (m_storing)
            finishStore();
    });
}

void ScriptedFtpServer::sendListing()
{
    if (!m_data)
        return;
    m_data->write(listing);
    m_data->disconnectFromHost();
}

void ScriptedFtpServer::finishStore()
{
    m_storing = false;
    send("226 Transfer complete.\r\n");
}

} // namespace testsupport
