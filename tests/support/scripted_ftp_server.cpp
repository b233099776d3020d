/*
 * Plays an FTP server for a client in the same process, driven by Qt's event loop. onControl()
 * cuts the control bytes into lines, onLine() records them, and respond() answers at once or after
 * a set delay; replies pass through send() into one queue that pump() empties. A data connection
 * comes from openPassive() or connectActive() and reaches onDataConnected(), which makes it the
 * current one, m_data. A transfer command that comes before its passive connection is parked and
 * answered later. Fields that the test sets change single steps, such as the order of data and
 * replies, the pace, or a reset in place of an orderly end.
 */
#include "support/scripted_ftp_server.h"

#include "support/address_patience.h"
#include "support/reset_connection.h"
#include "support/wait.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <cerrno>
#include <initializer_list>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The client has reset the connection (the system has ended it while bytes still wait to be read).
bool wasReset(QTcpSocket* socket)
{
    // The kernel is asked because a QTcpSocket with a full read buffer stops reading and so does
    // not notice the reset itself.
    tcp_info info{};
    socklen_t length = sizeof(info);
    const int fd = static_cast<int>(socket->socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state == TCP_CLOSE;
}

// This process's end of `socket`'s connection (the client runs in this process), or -1.
int clientEndOf(QTcpSocket* socket)
{
    // The two ends of a connection have mirrored ports: if this socket goes from 5000 to 40000,
    // the client's goes from 40000 to 5000. getsockname() fails for descriptors that are closed or
    // no sockets, so those are passed over.
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t length = sizeof(local);
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != socket->peerPort())
            continue;
        length = sizeof(peer);
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            ntohs(peer.sin_port) == socket->localPort())
            return fd;
    }
    return -1;
}

} // namespace

ScriptedFtpServer::ScriptedFtpServer(const QHostAddress& address, quint16 port)
{
    // A given port may be held by another run of the tests for a while: try again until it is free.
    waitUntil(
        [&] {
            // Only an address in use is worth another try. Port 0 or any other error ends the wait
            // after the first attempt.
            return m_control.listen(address, port) || port == 0 ||
                   m_control.serverError() != QAbstractSocket::AddressInUseError;
        },
        port != 0 ? kAddressPatienceMs : 0);
    if (!m_control.isListening())
        m_listenError = QString("the scripted FTP server did not start on %1:%2: %3")
                            .arg(address.toString())
                            .arg(port)
                            .arg(m_control.errorString());
    connect(&m_control, &QTcpServer::newConnection, this, [this] {
        QTcpSocket* socket = m_control.nextPendingConnection();
        // One control connection is served; another that comes while m_client is set is dropped
        // without a greeting.
        if (m_client) {
            socket->abort();
            return;
        }
        m_client = socket;
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedFtpServer::onControl);
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            // When the server itself is about to close, after QUIT or a verb in closeOn, the end
            // does not count as the client's doing.
            if (!m_closeAfterSend)
                controlClosedByPeer = true;
        });
        if (!holdGreeting)
            releaseGreeting();
    });
    connect(&m_passive, &QTcpServer::newConnection, this,
            [this] { onDataConnected(m_passive.nextPendingConnection()); });
}

ScriptedFtpServer::~ScriptedFtpServer()
{
    // The connections end first: a socket still open raises "disconnected" while it is destroyed, and that must not
    // reach a server whose fields are already gone.
    // Accepted connections belong to the listeners, the others to the server.
    for (QObject* owner : std::initializer_list<QObject*>{this, &m_control, &m_passive}) {
        for (QTcpSocket* socket : owner->findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
            socket->disconnect(this);
            delete socket;
        }
    }
}

void ScriptedFtpServer::onControl()
{
    // TCP may split or join lines, so an unfinished one stays in m_in: "USER a\r\nPA" handles
    // "USER a" and keeps "PA" for the next read.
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
    exchange << "> " + QString::fromLatin1(line);
    const QString verb = QString::fromLatin1(line.split(' ').first()).toUpper();
    if (!replyDelayMs.contains(verb))
        return respond(line);
    // Only this line waits. A later command without a delay of its own is answered before it.
    QTimer::singleShot(replyDelayMs.value(verb), this, [this, line] { respond(line); });
}

// Answers one command. A parked line comes through here a second time, so the check for the data
// connection stays first, before anything that must happen once. After it come the repetitions,
// the data held from an earlier transfer, a reply scripted for the verb, and last the built-in
// behaviour.
void ScriptedFtpServer::respond(const QByteArray& line)
{
    const QString verb = QString::fromLatin1(line.split(' ').first()).toUpper();
    const QString argument = QString::fromLatin1(line.mid(verb.size() + 1));
    if (waitForDataConnection(verb, line))
        return;
    repeatAfter(verb); // its first repetition follows the reply sent below
    sendHeldData();
    // Set before the reply is queued; pump() closes only when the queue is empty, so the reply
    // still goes out whole.
    if (closeOn.contains(verb))
        m_closeAfterSend = true;
    // A scripted reply replaces the built-in handling altogether: one for CWD leaves cwd as it
    // was, one for RETR sends no file data.
    if (replies.contains(verb)) {
        send(replies.value(verb));
        floodAfter(verb);
        return;
    }
    if (verb == "USER")
        send("331 Password required.\r\n");
    else if (verb == "PASS")
        send("230 Logged in.\r\n");
    else if (verb == "TYPE" || verb == "NOOP")
        send("200 OK.\r\n");
    else if (verb == "CWD" || verb == "CDUP") {
        const QString target = verb == "CDUP" ? resolve("..") : resolve(argument);
        // Without a tree every folder is accepted. With one, the target must be listed in folders,
        // except the root, which needs no entry.
        if (holdsTree() && target != "/" && !folders.contains(target)) {
            send("550 No such folder.\r\n");
            return;
        }
        cwd = target;
        send("250 OK.\r\n");
    } else if (verb == "PWD") {
        const QString shown = pwdForm ? pwdForm(cwd) : cwd;
        send("257 \"" + shown.toLatin1() + "\" is the current directory.\r\n");
    } else if (verb == "RETR") {
        m_transferVerb = verb;
        QByteArray bytes = retrData;
        if (holdsTree()) {
            const QString path = resolve(argument);
            if (!files.contains(path)) {
                send("550 No such file.\r\n");
                return;
            }
            bytes = files.value(path);
        }
        // After REST 4 the bytes "abcdefgh" go out as "efgh"; an offset past the end leaves
        // nothing to send.
        if (!restIgnored)
            bytes = bytes.mid(m_restOffset);
        m_restOffset = 0;
        const QByteArray preliminary =
            retrAnnouncedSize < 0
                ? QByteArray("150 Opening data connection.\r\n")
                : "150 Opening BINARY mode data connection (" + QByteArray::number(retrAnnouncedSize) + " bytes).\r\n";
        // The data goes first here; the 150 and the completion reply follow together after
        // preliminaryAfterDataMs.
        if (m_data && preliminaryAfterDataMs >= 0) {
            m_data->write(bytes);
            endDataAfterSending();
            sendAfterData(preliminary);
            return;
        }
        if (!retrWithoutPreliminary)
            send(preliminary);
        // The client is told that the transfer is complete while its bytes stay here;
        // sendHeldData() sends them when the next command comes.
        if (retrAfterReply) {
            send(transferComplete);
            m_retrBytes = bytes;
            m_retrHeld = true;
            return;
        }
        if (m_data && retrHoldMs >= 0) {
            send(transferComplete);
            // The socket is the timer's context, so the timer does not fire once the socket is
            // deleted and the raw pointer stays valid.
            QTimer::singleShot(retrHoldMs, m_data, [this, socket = m_data, bytes] {
                socket->write(bytes);
                socket->disconnectFromHost();
                retrClosedAtMs = QDateTime::currentMSecsSinceEpoch();
            });
            return;
        }
        // trickleRetr() sends the completion reply itself after the last byte, hence the return.
        if (m_data && retrByteMs >= 0) {
            trickleRetr(bytes);
            return;
        }
        if (m_data) {
            m_data->write(bytes);
            m_data->flush();
            if (retrCut)
                resetConnection(m_data);
            else
                endDataAfterSending();
        }
        send(retrCut ? "426 Connection closed; transfer aborted.\r\n" : transferComplete);
        floodAfter(verb);
    } else if (verb == "LIST" || verb == "NLST") {
        m_transferVerb = verb;
        if (m_data && preliminaryAfterDataMs >= 0) {
            sendListing();
            sendAfterData("150 Here comes the listing.\r\n");
            return;
        }
        send("150 Here comes the listing.\r\n");
        if (listingAfterReply) {
            send(transferComplete);
            m_listingHeld = true;
            return;
        }
        if (m_data && retrHoldMs >= 0) {
            send(transferComplete);
            QTimer::singleShot(retrHoldMs, m_data, [this] {
                sendListing();
                retrClosedAtMs = QDateTime::currentMSecsSinceEpoch();
            });
            return;
        }
        sendListing();
        send(transferComplete);
        floodAfter(verb);
    } else if (verb == "DELE" && holdsTree()) {
        send(files.remove(resolve(argument)) > 0 ? "250 Deleted.\r\n" : "550 No such file.\r\n");
    } else if (verb == "RMD" && holdsTree()) {
        const QString path = resolve(argument);
        bool empty = folders.contains(path);
        // The slash after the path keeps "/ab" from counting as content of "/a", while "/a/b" does
        // count. The loop stops at the first file found inside.
        for (auto it = files.constBegin(); empty && it != files.constEnd(); ++it)
            empty = !it.key().startsWith(path + "/");
        for (const QString& folder : std::as_const(folders))
            empty = empty && !folder.startsWith(path + "/");
        if (!empty) {
            send("550 Directory not empty.\r\n");
            return;
        }
        folders.remove(path);
        send("250 Removed.\r\n");
    } else if (verb == "REST") {
        m_restOffset = argument.toLongLong();
        send("350 Restarting at " + QByteArray::number(m_restOffset) + ".\r\n");
    } else if (verb == "SIZE") {
        const QString path = resolve(argument);
        send(files.contains(path) ? "213 " + QByteArray::number(files.value(path).size()) + "\r\n"
                                  : QByteArray("550 No such file.\r\n"));
    } else if (verb == "SYST") {
        send("215 UNIX Type: L8\r\n");
    } else if (verb == "QUIT") {
        m_closeAfterSend = true;
        send("221 Bye.\r\n");
    } else if (verb == "PASV")
        openPassive();
    else if (verb == "PORT")
        connectActive(argument);
    else if (verb == "STOR") {
        m_transferVerb = verb;
        // The data connection may still be on its way; with this flag set, onDataConnected()
        // shapes it when it arrives.
        m_storing = true;
        dataReset = false;
        m_storeName = resolve(argument);
        if (m_data) {
            shapeStore(m_data);
            if (resetDataOn.contains(verb))
                resetOnClose(m_data); // the close that follows the client's end of the data
        }
        send("150 Opening data connection.\r\n");
        // A client may have sent everything and closed before its STOR was handled. The bytes are
        // then already in stored, and no further signal would finish the transfer.
        if (m_dataClosed)
            finishStore();
    } else
        send("500 Unknown command.\r\n");
}

// A RETR, LIST or NLST (with earlyData, any command) that comes before the passive data connection is accepted
// waits for it (at most a second).
bool ScriptedFtpServer::waitForDataConnection(const QString& verb, const QByteArray& line)
{
    // With earlyData every command waits, so that those bytes go before any later reply.
    const bool waits = verb == "RETR" || verb == "LIST" || verb == "NLST" || (verb == "STOR" && clientSendBuffer > 0) ||
                       !earlyData.isEmpty();
    // Parks at most one line, and only between a 227 and the connection it offers. STOR joins in
    // when the client's send buffer is to be shrunk, so that shapeStore() can do it before the 150
    // invites the client to send.
    if (!m_passiveAwaited || m_data || !m_waitingTransfer.isEmpty() || !waits)
        return false;
    m_waitingTransfer = line;
    QTimer::singleShot(1000, this, [this, line] {
        // The timer is not cancelled when the connection arrives in time; an emptied
        // m_waitingTransfer tells it that the line has been answered.
        if (m_waitingTransfer != line)
            return;
        m_waitingTransfer.clear();
        // Without this respond() would park the line again; now it is answered with no data
        // connection.
        m_passiveAwaited = false;
        respond(line);
    });
    return true;
}

// Sends what a LIST or RETR held back until this command.
void ScriptedFtpServer::sendHeldData()
{
    // This runs before the new command is handled, so even a PASV finds the bytes written to the
    // old connection before openPassive() lets go of it.
    if (m_listingHeld) {
        m_listingHeld = false;
        sendListing();
    }
    if (m_retrHeld) {
        m_retrHeld = false;
        if (m_data) {
            m_data->write(m_retrBytes);
            // m_transferVerb still names the transfer the bytes belong to, because respond()
            // changes it only later.
            if (resetDataOn.contains(m_transferVerb))
                resetConnection(m_data);
            else
                m_data->disconnectFromHost();
        }
        m_retrBytes.clear();
    }
}

void ScriptedFtpServer::repeatAfter(const QString& verb)
{
    // Each call adds a timer, so a verb that comes twice has its line repeated by two of them.
    if (!repeated.contains(verb) || !m_client)
        return;
    auto* again = new QTimer(m_client); // ends with the connection
    connect(again, &QTimer::timeout, this, [this, verb] { send(repeated.value(verb)); });
    again->start(repeatMs);
}

void ScriptedFtpServer::releaseGreeting()
{
    // The greeting answers no command; the empty verb is its key in repeated and flooded.
    send(greeting);
    repeatAfter(QString());
    floodAfter(QString());
}

void ScriptedFtpServer::floodAfter(const QString& verb)
{
    if (!flooded.contains(verb) || !m_client || !m_flood.isEmpty())
        return;
    m_flood = flooded.value(verb);
    // Each write that reaches the system asks for more. The first call has to be made by hand,
    // since nothing has been written yet to raise the signal.
    connect(m_client, &QTcpSocket::bytesWritten, this, &ScriptedFtpServer::topUpFlood);
    topUpFlood();
}

void ScriptedFtpServer::topUpFlood()
{
    // A few hundred KiB ahead of the client: as fast as it reads, and never more held here.
    constexpr qint64 kAhead = 256 * 1024;
    // Whole blocks are written, so the limit can be passed by less than one block: blocks of 100
    // KiB stop at 300 KiB. An empty block would never raise the count, which is why it ends the
    // loop.
    while (m_client && !m_flood.isEmpty() && m_client->state() == QAbstractSocket::ConnectedState &&
           m_client->bytesToWrite() < kAhead)
        m_client->write(m_flood);
}

// Written through a descriptor of its own: the socket closes its descriptor when it reads the client's end of the
// output, while the connection stays open for the bytes that follow.
void ScriptedFtpServer::trickleFromTheStart(QTcpSocket* socket)
{
    const int fd = ::dup(static_cast<int>(socket->socketDescriptor()));
    if (fd < 0)
        return;
    // The timer's lambda holds the last reference, so the descriptor is closed when the timer
    // goes, either at a failed send or with the server.
    auto descriptor = std::shared_ptr<int>(new int(fd), [](int* d) {
        ::close(*d);
        delete d;
    });
    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, [clock, descriptor] {
        // A full send buffer only skips this tick, and MSG_NOSIGNAL turns a closed connection into
        // an error instead of a SIGPIPE that would end the test program.
        if (::send(*descriptor, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            clock->deleteLater(); // the client has closed the connection
    });
    clock->start(dataTrickleMs);
}

void ScriptedFtpServer::sendAfterData(const QByteArray& preliminary)
{
    QTimer::singleShot(preliminaryAfterDataMs, this, [this, preliminary] { send(preliminary + transferComplete); });
}

// Sends one byte per tick. The end is handled on the tick after the last byte, so three bytes take
// four ticks.
void ScriptedFtpServer::trickleRetr(const QByteArray& bytes)
{
    auto* clock = new QTimer(m_data);
    QPointer<QTcpSocket> socket = m_data;
    auto left = std::make_shared<QByteArray>(bytes);
    connect(clock, &QTimer::timeout, socket, [this, socket, clock, left] {
        if (!left->isEmpty()) {
            socket->write(left->left(1));
            left->remove(0, 1);
            return;
        }
        clock->stop();
        socket->disconnectFromHost();
        send(transferComplete);
    });
    clock->start(retrByteMs);
}

QString ScriptedFtpServer::resolve(const QString& argument) const
{
    // From "/a/b" the argument "../c" becomes "/a/b/../c" and then "/a/c". Joining to the root
    // gives a double slash, which SkipEmptyParts removes.
    const QString joined = argument.startsWith('/') ? argument : cwd + "/" + argument;
    QStringList parts;
    for (const QString& part : joined.split('/', Qt::SkipEmptyParts)) {
        if (part == "..") {
            if (!parts.isEmpty()) // ".." of the root is the root
                parts.removeLast();
        } else if (part != ".")
            parts << part;
    }
    return "/" + parts.join('/');
}

QByteArray ScriptedFtpServer::treeListing() const
{
    const QString prefix = cwd == "/" ? QString("/") : cwd + "/";
    QByteArray out;
    // Direct children only: for "/a" the path "/a/x" is listed and "/a/x/y" is not.
    const auto isChild = [&prefix](const QString& path) {
        return path.startsWith(prefix) && !path.mid(prefix.size()).contains('/') && path.size() > prefix.size();
    };
    QStringList names(folders.begin(), folders.end());
    // Sorted so that the listing does not depend on the container's order.
    names.sort();
    for (const QString& folder : std::as_const(names))
        if (isChild(folder))
            out += "drwxr-xr-x   2 web web 4096 Jan 15 10:31 " + folder.mid(prefix.size()).toLatin1() + "\r\n";
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        if (isChild(it.key()))
            out += "-rw-r--r--   1 web web " + QByteArray::number(it.value().size()) + " Jan 15 10:31 " +
                   it.key().mid(prefix.size()).toLatin1() + "\r\n";
    return out;
}

void ScriptedFtpServer::send(const QByteArray& bytes)
{
    // One entry per call, noted when the reply is queued and not when the client gets it; a reply
    // of several lines stays one entry.
    if (!bytes.isEmpty())
        exchange << "< " + QString::fromLatin1(bytes.endsWith("\r\n") ? bytes.chopped(2) : bytes);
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
        // One timer chain sends the bytes. A reply queued meanwhile only lengthens m_out, so two
        // replies never mix and the pace stays at one byte per tick.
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
    // In slow mode the last byte still starts a timer, and the pump() it calls finds the queue
    // empty and gets here. disconnectFromHost() first sends what Qt has buffered.
    if (m_out.empty() && m_closeAfterSend && m_client) {
        if (resetControlOnClose)
            resetConnection(m_client);
        else
            m_client->disconnectFromHost();
    }
}

void ScriptedFtpServer::openPassive()
{
    // The listener stays open, so every PASV offers the same port.
    if (!m_passive.isListening()) {
        m_passive.listen(m_control.serverAddress(), 0);
        if (clientSendBuffer > 0) {
            const int smallest = 1; // accepted connections start with it: a small window from the start
            ::setsockopt(static_cast<int>(m_passive.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &smallest,
                         sizeof(smallest));
        }
    }
    const int p = m_passive.serverPort();
    const QString host = m_control.serverAddress().toString().replace('.', ',');
    // The port goes out as two bytes: 50000 is 195 * 256 + 80, shown as "195,80".
    const QByteArray reply =
        QString("227 Entering Passive Mode (%1,%2,%3).\r\n").arg(host).arg(p / 256).arg(p % 256).toLatin1();
    QPointer<QTcpSocket> old = m_data;
    // Whatever the earlier data connection does from now on does not count for the coming transfer.
    m_data = nullptr;
    m_passiveAwaited = true;
    m_dataClosed = false;
    if (pasvHoldMs < 0 || !old) {
        send(reply);
        return;
    }
    // Close the earlier data connection by half: the client sees the end, closes its side, and only then (and
    // pasvHoldMs later) does the 227 go out, so the client has handled the close before it can see the reply.
    auto sent = std::make_shared<bool>(false);
    // Both the end of the old connection and the two-second timer call this; the shared flag lets
    // only the first send the 227.
    const auto sendReply = [this, reply, sent] {
        if (*sent)
            return;
        *sent = true;
        QTimer::singleShot(pasvHoldMs, this, [this, reply] { send(reply); });
    };
    // A connection that has already ended raises no further signal to wait for.
    if (old->state() != QAbstractSocket::ConnectedState) {
        sendReply();
        return;
    }
    connect(old, &QTcpSocket::disconnected, this, sendReply);
    QTimer::singleShot(2000, this, sendReply); // a client that never closes its side still gets its reply
    ::shutdown(static_cast<int>(old->socketDescriptor()), SHUT_WR);
}

void ScriptedFtpServer::connectActive(const QString& argument)
{
    const QStringList f = argument.split(',');
    if (f.size() != 6) {
        send("501 Bad PORT.\r\n");
        return;
    }
    m_data = nullptr;
    m_passiveAwaited = false;
    m_dataClosed = false;
    const QString host = f.mid(0, 4).join('.');
    const int p = f[4].toInt() * 256 + f[5].toInt();
    if (!foreignSource.isEmpty()) {
        // A connection from another address than the server's own. foreignAccepted becomes true
        // only if the client sends data over it.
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
        // m_data is set before the 200 goes out, so the transfer command that follows finds the
        // connection.
        onDataConnected(socket);
        send("200 PORT command successful.\r\n");
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) {
        // Only a failed attempt gets the 425; an error after the connection was made does not.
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
    m_passiveAwaited = false;
    stored.clear();
    m_dataClosed = false;
    // Only the current data connection counts: a late close of an earlier one must not end a STOR.
    if (m_storing) {
        shapeStore(socket);
        if (resetDataOn.contains(m_transferVerb))
            resetOnClose(socket);
    }
    // Ends only the sending direction; the server can still receive what the client stores.
    if (halfCloseData)
        ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    if (!earlyData.isEmpty()) {
        socket->write(earlyData);
        socket->flush(); // before any reply that follows
    }
    if (dataTrickleMs >= 0)
        trickleFromTheStart(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket == m_shaped)
            return; // read by the clock
        const QByteArray bytes = socket->readAll();
        // A connection that is no longer current is still read, but its bytes are dropped.
        if (socket == m_data)
            stored += bytes;
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket != m_data)
            return;
        // Bytes that arrived with the end may still be unread, above all on a shaped socket, which
        // readyRead leaves alone.
        if (socket->isOpen())
            stored += socket->readAll();
        // If the STOR has not been handled yet, this mark lets respond() finish it.
        m_dataClosed = true;
        if (m_storing)
            finishStore();
    });
    if (!m_waitingTransfer.isEmpty()) {
        const QByteArray line = m_waitingTransfer;
        // Emptied before the call, so that the one-second timer does not answer the line again.
        m_waitingTransfer.clear();
        respond(line);
    }
}

void ScriptedFtpServer::sendListing()
{
    if (!m_data)
        return;
    m_data->write(holdsTree() ? treeListing() : listing);
    endDataAfterSending();
}

void ScriptedFtpServer::endDataAfterSending()
{
    if (resetDataOn.contains(m_transferVerb)) {
        resetConnection(m_data);
        return;
    }
    // From zero up, the connection is left open after the data and gets one more byte per tick.
    if (trickleMs < 0) {
        m_data->disconnectFromHost();
        return;
    }
    // The timer belongs to this connection: the next transfer's connection never gets its bytes.
    auto* trickle = new QTimer(m_data);
    QPointer<QTcpSocket> socket = m_data;
    connect(trickle, &QTimer::timeout, socket, [socket] {
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->write("x");
    });
    trickle->start(trickleMs);
}

void ScriptedFtpServer::shapeStore(QTcpSocket* socket)
{
    // Both respond() and onDataConnected() call this; a socket that is already shaped must not get
    // a second clock.
    if ((storeStallMs < 0 && storeBytesPerTick <= 0) || socket == m_shaped)
        return;
    m_shaped = socket;
    if (clientSendBuffer > 0) {
        const int smallest = 1;
        ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &smallest, sizeof(smallest));
        // With small buffers at both ends the client's writes soon back up, instead of vanishing
        // into the system's buffers. This can be set from here because the client's descriptor
        // belongs to this process.
        const int client = clientEndOf(socket);
        if (client >= 0)
            ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &clientSendBuffer, sizeof(clientSendBuffer));
    }
    const bool stall = storeStallMs >= 0;
    // A stall uses 1 because Qt takes 0 as unlimited. Once the buffer is full Qt stops reading,
    // and the unread bytes fill the system's buffer.
    socket->setReadBufferSize(stall ? 1 : storeBytesPerTick);
    auto* clock = new QTimer(socket);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    auto stalling = std::make_shared<bool>(stall);
    connect(clock, &QTimer::timeout, socket, [this, socket, clock, since, stalling] {
        if (socket != m_data) {
            clock->stop();
            return;
        }
        if (wasReset(socket)) {
            clock->stop();
            dataReset = true;
            m_shaped = nullptr;
            socket->abort();
            if (m_storing) {
                m_storing = false;
                send("426 Connection reset; transfer aborted.\r\n");
            }
            return;
        }
        if (*stalling) {
            if (since->elapsed() < storeStallMs)
                return;
            *stalling = false;
            // Here 0 is meant: no limit after the stall when no pace is set.
            socket->setReadBufferSize(storeBytesPerTick > 0 ? storeBytesPerTick : 0);
        }
        if (storeBytesPerTick > 0) {
            // The clock ticks every 10 ms, so 1000 bytes per tick come to about 100000 bytes a
            // second.
            stored += socket->read(storeBytesPerTick);
            return;
        }
        // Taken at the system's pace from now on.
        clock->stop();
        // Hands the socket back to the readyRead handler. What is already buffered raises no new
        // signal, so it is read here.
        m_shaped = nullptr;
        stored += socket->readAll();
    });
    clock->start(10);
}

void ScriptedFtpServer::resetData()
{
    if (!m_data)
        return;
    // Cleared first: the reset raises "disconnected", whose handler would otherwise finish the
    // STOR with a 226.
    m_storing = false;
    resetConnection(m_data);
}

void ScriptedFtpServer::finishStore()
{
    m_storing = false;
    // REST 3 before storing "XY" over "abcdef" gives "abcXY"; with offset 0 nothing of the old
    // file is kept.
    if (holdsTree())
        files.insert(m_storeName, files.value(m_storeName).left(m_restOffset) + stored);
    m_restOffset = 0;
    if (holdStoreReply) {
        // The file is already in place; only the reply waits for releaseStoreReply().
        m_storeReplyHeld = true;
        return;
    }
    send("226 Transfer complete.\r\n");
}

void ScriptedFtpServer::releaseStoreReply(const QByteArray& reply)
{
    // Without a held reply nothing is sent, so a call too early or a second one adds no stray
    // line.
    if (!m_storeReplyHeld)
        return;
    m_storeReplyHeld = false;
    send(reply);
}

} // namespace testsupport
