// TCPSocket against real loopback peers (QTcpServer / QTcpSocket on 127.0.0.1, free ports).
#include "platform/net/tcp_socket.h"
#include "support/child_process.h"
#include "support/lingering_limit.h"
#include "support/reset_connection.h"
#include "support/wait.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using platform::TCPSocket;
using testsupport::waitUntil;

namespace {

struct Recorder
{
    std::vector<QString> events;
    QByteArray data;
    explicit Recorder(TCPSocket& socket, bool readOnData = true)
    {
        QObject::connect(&socket, &TCPSocket::Connected, [this] { events.push_back("Connected"); });
        QObject::connect(&socket, &TCPSocket::SendComplete, [this] { events.push_back("SendComplete"); });
        QObject::connect(&socket, &TCPSocket::Error,
                         [this](int code) { events.push_back("Error " + QString::number(code)); });
        QObject::connect(&socket, &TCPSocket::DataAvailable, [this, &socket, readOnData] {
            events.push_back("DataAvailable");
            if (readOnData)
                data += socket.ReadAll();
        });
    }
    bool has(const QString& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

struct Peer
{
    QTcpServer server;
    QTcpSocket* accepted = nullptr;
    Peer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] { accepted = server.nextPendingConnection(); });
    }
    int port() const { return server.serverPort(); }
};

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Connects `socket` to the peer and waits until both ends have the connection.
bool connectToPeer(TCPSocket& socket, Peer& peer, const Recorder& rec)
{
    socket.Address = "127.0.0.1";
    socket.Port = peer.port();
    socket.Connect();
    return waitUntil([&] { return rec.has("Connected") && peer.accepted; });
}

// A peer on the system's own sockets, which tells how a connection ended: in order (the peer read the end of the
// stream) or by a reset. It reads only when asked, so that the output sent to it piles up.
struct RawPeer
{
    int listener = -1;
    int fd = -1;
    explicit RawPeer(int receiveBuffer = 0)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener, 4);
    }
    ~RawPeer()
    {
        if (fd >= 0)
            ::close(fd);
        ::close(listener);
    }
    int port() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    bool accepted()
    {
        if (fd < 0)
            fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        return fd >= 0;
    }
    // The connection was reset: the system has ended it although nothing was read (an orderly end would leave it
    // waiting for us to read up to the end of the stream).
    bool reset() const
    {
        tcp_info info{};
        socklen_t length = sizeof(info);
        return fd >= 0 && ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state == TCP_CLOSE;
    }
    enum class End { Open, InOrder, Reset };
    // Reads what has arrived; tells how the stream has ended so far.
    End read(QByteArray* into = nullptr)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof(buffer));
            if (got > 0) {
                if (into)
                    into->append(buffer, got);
                continue;
            }
            if (got == 0)
                return End::InOrder;
            if (errno == EINTR)
                continue;
            return errno == ECONNRESET ? End::Reset : End::Open;
        }
    }
    // Reads while the event loop runs, until the stream ends (Open when it has not within 30 s).
    End readToEnd(QByteArray* into)
    {
        End end = End::Open;
        waitUntil([&] { return (end = read(into)) != End::Open; }, 30000);
        return end;
    }
};

bool connectToRawPeer(TCPSocket& socket, RawPeer& peer, const Recorder& rec)
{
    socket.Address = "127.0.0.1";
    socket.Port = peer.port();
    socket.Connect();
    return waitUntil([&] { return rec.has("Connected") && peer.accepted(); });
}

// More than the system's buffers hold while the peer reads nothing.
const QByteArray& bigOutput()
{
    static const QByteArray bytes(32 * 1024 * 1024, 'o');
    return bytes;
}

} // namespace

TEST(TCPSocket, ConnectsWritesAndReadsWithEventsFromTheLoop)
{
    Peer peer;
    TCPSocket socket;
    Recorder rec(socket);
    socket.Address = "127.0.0.1";
    socket.Port = peer.port();
    socket.Connect();
    EXPECT_TRUE(rec.events.empty()) << "no event inside Connect";
    ASSERT_TRUE(waitUntil([&] { return rec.has("Connected") && peer.accepted; }));
    EXPECT_TRUE(socket.IsConnected());
    EXPECT_EQ(socket.LocalAddress(), "127.0.0.1");
    EXPECT_EQ(socket.RemoteAddress(), "127.0.0.1");

    socket.Write("hello\r\n");
    EXPECT_FALSE(rec.has("SendComplete")) << "no event inside Write";
    ASSERT_TRUE(waitUntil([&] { return rec.has("SendComplete") && peer.accepted->bytesAvailable() >= 7; }));
    EXPECT_EQ(peer.accepted->readAll(), "hello\r\n");

    peer.accepted->write("220 ready\r\n");
    ASSERT_TRUE(waitUntil([&] { return rec.data == "220 ready\r\n"; }));
    EXPECT_FALSE(rec.has("Error 102"));
}

TEST(TCPSocket, LookaheadKeepsBytesUntilReadAll)
{
    Peer peer;
    TCPSocket socket;
    Recorder rec(socket, false);
    socket.Address = "127.0.0.1";
    socket.Port = peer.port();
    socket.Connect();
    ASSERT_TRUE(waitUntil([&] { return peer.accepted != nullptr; }));
    peer.accepted->write("abc");
    ASSERT_TRUE(waitUntil([&] { return socket.Lookahead() == "abc"; }));
    EXPECT_EQ(socket.Lookahead(), "abc");
    EXPECT_EQ(socket.ReadAll(), "abc");
    EXPECT_TRUE(socket.Lookahead().isEmpty());
}

TEST(TCPSocket, PeerCloseComesAfterEveryPendingDataAvailable)
{
    Peer peer;
    TCPSocket socket;
    Recorder rec(socket);
    ASSERT_TRUE(connectToPeer(socket, peer, rec));
    QByteArray big(200000, 'x');
    peer.accepted->write(big);
    peer.accepted->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return rec.has("Error 102"); }));
    EXPECT_EQ(rec.data.size(), big.size());
    EXPECT_EQ(rec.events.back(), "Error 102");
    EXPECT_EQ(socket.LastErrorCode(), 102);
}

// An orderly close and a reset both end with 102 after every byte the peer sent; only PeerClosedInOrder tells
// them apart (a reset may have cut the peer's data anywhere). A reset found by a write counts the same.
TEST(TCPSocket, ResetIsLost102ButNoOrderlyClose)
{
    enum class End { Close, Reset, ResetThenWrite };
    for (const End end : {End::Close, End::Reset, End::ResetThenWrite}) {
        SCOPED_TRACE(int(end));
        Peer peer;
        TCPSocket socket;
        Recorder rec(socket);
        ASSERT_TRUE(connectToPeer(socket, peer, rec));
        const QByteArray sent(3000, 'x');
        peer.accepted->write(sent);
        if (end == End::Close)
            peer.accepted->disconnectFromHost();
        else
            testsupport::resetConnection(peer.accepted);
        if (end == End::ResetThenWrite)
            socket.Write("after the reset");
        ASSERT_TRUE(waitUntil([&] { return rec.has("Error 102"); }));
        EXPECT_EQ(rec.data, sent);
        EXPECT_EQ(rec.events.back(), "Error 102");
        EXPECT_EQ(socket.LastErrorCode(), 102);
        EXPECT_EQ(socket.PeerClosedInOrder(), end == End::Close);
    }
}

// A peer that accepts, sends and resets before the making of the connection was seen here: the connection is
// reported as made, its bytes are handed over, and it ends as reset (not as a connection that failed, 100).
TEST(TCPSocket, ResetBeforeTheConnectionWasSeenStillHandsOverItsBytes)
{
    RawPeer peer;
    TCPSocket socket;
    Recorder rec(socket);
    socket.Address = "127.0.0.1";
    socket.Port = peer.port();
    socket.Connect(); // no turn of the event loop until the peer has reset the connection
    pollfd incoming{peer.listener, POLLIN, 0};
    ASSERT_EQ(::poll(&incoming, 1, 10000), 1);
    ASSERT_TRUE(peer.accepted());
    const QByteArray sent(3000, 'x');
    ASSERT_EQ(::write(peer.fd, sent.constData(), sent.size()), sent.size());
    const linger immediate{1, 0};
    ::setsockopt(peer.fd, SOL_SOCKET, SO_LINGER, &immediate, sizeof(immediate));
    ::close(peer.fd);
    peer.fd = -1;
    ASSERT_TRUE(waitUntil([&] { return !rec.events.empty() && rec.events.back().startsWith("Error"); }));
    EXPECT_EQ(rec.events, (std::vector<QString>{"Connected", "DataAvailable", "Error 102"}));
    EXPECT_EQ(rec.data, sent);
    EXPECT_FALSE(socket.PeerClosedInOrder());
}

TEST(TCPSocket, ErrorCodesAreRaisedFromTheLoop)
{
    struct Case
    {
        const char* name;
        int port;
        std::function<void(TCPSocket&)> act;
        int code;
    };
    const int closedPort = freePort();
    const std::vector<Case> cases = {
        {"refused", closedPort, [](TCPSocket& s) { s.Connect(); }, 103},
        {"port 0", 0, [](TCPSocket& s) { s.Connect(); }, 107},
        {"port too big", 70000, [](TCPSocket& s) { s.Connect(); }, 107},
        {"write unconnected", 1, [](TCPSocket& s) { s.Write("x"); }, 106},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCPSocket socket;
        Recorder rec(socket);
        socket.Address = "127.0.0.1";
        socket.Port = c.port;
        c.act(socket);
        EXPECT_TRUE(rec.events.empty()) << "no event inside the call";
        ASSERT_TRUE(waitUntil([&] { return !rec.events.empty(); }));
        EXPECT_EQ(rec.events.front(), "Error " + QString::number(c.code));
        EXPECT_EQ(socket.LastErrorCode(), c.code);
    }
}

// The close goes after the output: what the system took at once, and (32 MiB, more than the system's buffers
// hold while the peer reads nothing) the rest, sent after Close has returned.
TEST(TCPSocket, CloseFromOurSideRaisesNothingAndFlushesOutput)
{
    for (const int size : {100000, 32 * 1024 * 1024}) {
        SCOPED_TRACE(size);
        Peer peer;
        TCPSocket socket;
        Recorder rec(socket);
        ASSERT_TRUE(connectToPeer(socket, peer, rec));
        QByteArray sent(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            sent[i] = char(i * 7 + i / 4093);
        socket.Write(sent);
        socket.Close();
        EXPECT_FALSE(socket.IsConnected());
        QByteArray got;
        ASSERT_TRUE(waitUntil(
            [&] {
                got += peer.accepted->readAll();
                return peer.accepted->state() == QAbstractSocket::UnconnectedState &&
                       peer.accepted->bytesAvailable() == 0;
            },
            30000));
        EXPECT_EQ(got.size(), sent.size());
        EXPECT_TRUE(got == sent);
        testsupport::drainEvents();
        EXPECT_EQ(rec.events, std::vector<QString>{"Connected"});
    }
}

// A host name is looked up first; an unknown one fails like an unreachable host.
TEST(TCPSocket, ConnectsByHostName)
{
    Peer peer;
    TCPSocket socket;
    Recorder rec(socket);
    socket.Address = "localhost";
    socket.Port = peer.port();
    socket.Connect();
    ASSERT_TRUE(waitUntil([&] { return rec.has("Connected") && peer.accepted; }));
    EXPECT_EQ(socket.RemoteAddress(), "127.0.0.1");

    TCPSocket unknown;
    Recorder failed(unknown);
    unknown.Address = "no-such-host.invalid";
    unknown.Port = peer.port();
    unknown.Connect();
    ASSERT_TRUE(waitUntil([&] { return !failed.events.empty(); }));
    EXPECT_EQ(failed.events, std::vector<QString>{"Error 103"});
}

// A handler may delete the socket whose event it handles, whichever event it is.
TEST(TCPSocket, HandlersMayDeleteTheSocket)
{
    for (const char* event : {"Connected", "DataAvailable", "SendComplete", "Error"}) {
        SCOPED_TRACE(event);
        Peer peer;
        QPointer<TCPSocket> socket = new TCPSocket;
        const auto drop = [&socket] { delete socket.data(); };
        const QString name = event;
        if (name == "Connected")
            QObject::connect(socket, &TCPSocket::Connected, drop);
        QObject::connect(socket, &TCPSocket::Connected, [&socket, name] {
            if (socket && name == "SendComplete")
                socket->Write("x");
        });
        if (name == "DataAvailable")
            QObject::connect(socket, &TCPSocket::DataAvailable, drop);
        if (name == "SendComplete")
            QObject::connect(socket, &TCPSocket::SendComplete, drop);
        if (name == "Error")
            QObject::connect(socket, &TCPSocket::Error, drop);
        socket->Address = "127.0.0.1";
        socket->Port = peer.port();
        socket->Connect();
        ASSERT_TRUE(waitUntil([&] { return peer.accepted != nullptr; }));
        if (name == "DataAvailable")
            peer.accepted->write("220 ready\r\n");
        if (name == "Error")
            peer.accepted->disconnectFromHost();
        ASSERT_TRUE(waitUntil([&] { return socket.isNull(); }));
        testsupport::drainEvents();
    }
}

TEST(TCPSocket, ListenAcceptsOneConnectionFromTheAllowedAddress)
{
    TCPSocket listener;
    Recorder rec(listener);
    listener.Address = "127.0.0.1";
    listener.Port = 0;
    listener.AcceptFrom = QHostAddress("127.0.0.1");
    ASSERT_TRUE(listener.Listen());
    const int port = listener.ListeningPort();
    ASSERT_GT(port, 0);
    listener.Port = port;
    EXPECT_TRUE(listener.Listen()) << "a second listen on the same port keeps listening";

    QTcpSocket client;
    client.connectToHost("127.0.0.1", port);
    ASSERT_TRUE(waitUntil([&] { return rec.has("Connected"); }));
    EXPECT_FALSE(listener.IsListening()) << "one connection, then it stops listening";
    client.write("data");
    ASSERT_TRUE(waitUntil([&] { return rec.data == "data"; }));

    QTcpSocket second;
    second.connectToHost("127.0.0.1", port);
    EXPECT_TRUE(waitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
}

TEST(TCPSocket, ListenRefusesAnotherAddress)
{
    TCPSocket listener;
    Recorder rec(listener);
    listener.Address = "127.0.0.1";
    listener.AcceptFrom = QHostAddress("127.0.0.9");
    ASSERT_TRUE(listener.Listen());
    QTcpSocket client;
    client.connectToHost("127.0.0.1", listener.ListeningPort());
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    testsupport::drainEvents();
    EXPECT_TRUE(rec.events.empty());
    EXPECT_TRUE(listener.IsListening());
}

TEST(TCPSocket, ListenOnAPortInUseFailsWith105)
{
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress("127.0.0.1"), 0));
    TCPSocket listener;
    Recorder rec(listener);
    listener.Address = "127.0.0.1";
    listener.Port = busy.serverPort();
    EXPECT_FALSE(listener.Listen());
    EXPECT_EQ(listener.LastErrorCode(), 105);
    testsupport::drainEvents();
    EXPECT_TRUE(rec.events.empty());
}

TEST(TCPSocket, PollHandsOverWaitingBytesAtOnce)
{
    Peer peer;
    TCPSocket socket;
    Recorder rec(socket);
    ASSERT_TRUE(connectToPeer(socket, peer, rec));
    peer.accepted->write("polled");
    peer.accepted->flush();
    // Wait until the bytes are in our socket's system buffer without running our own handlers.
    ASSERT_TRUE(waitUntil([&] {
        socket.Poll();
        return rec.data == "polled";
    }));
}

// Bytes the system holds count as unread before their DataAvailable has run, and no longer once they are read.
TEST(TCPSocket, HasUnreadInputSeesBytesTheSystemStillHolds)
{
    Peer peer;
    TCPSocket socket;
    Recorder rec(socket);
    ASSERT_TRUE(connectToPeer(socket, peer, rec));
    testsupport::drainEvents();
    EXPECT_FALSE(socket.HasUnreadInput());
    peer.accepted->write("early");
    peer.accepted->flush();
    // Our socket's own handlers do not run meanwhile: the bytes stay with the system.
    QElapsedTimer waited;
    waited.start();
    while (!socket.HasUnreadInput() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers, 10);
    EXPECT_TRUE(socket.HasUnreadInput());
    EXPECT_EQ(socket.BytesAvailable(), 0);
    EXPECT_FALSE(rec.has("DataAvailable"));
    ASSERT_TRUE(waitUntil([&] { return rec.data == "early"; }));
    EXPECT_FALSE(socket.HasUnreadInput());
}

// SendNow hands written bytes to the system in the call; when all have gone, the SendComplete they raise is the
// caller's and is never delivered afterwards, and bytes written after it raise their own.
TEST(TCPSocket, SendNowTakesTheSendCompleteOfWhatWentAtOnce)
{
    Peer peer;
    TCPSocket socket;
    Recorder rec(socket);
    socket.Address = "127.0.0.1";
    socket.Port = peer.port();
    EXPECT_FALSE(socket.SendNow()) << "not connected";
    socket.Connect();
    ASSERT_TRUE(waitUntil([&] { return rec.has("Connected") && peer.accepted; }));
    socket.Write("first");
    EXPECT_TRUE(socket.SendNow());
    EXPECT_EQ(socket.BytesLeftToSend(), 0);
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        got += peer.accepted->readAll();
        return got == "first";
    }));
    testsupport::drainEvents();
    EXPECT_FALSE(rec.has("SendComplete"));
    socket.Write("second");
    ASSERT_TRUE(waitUntil([&] { return rec.has("SendComplete"); }));
}

// ReadAllInto writes every received byte to the device and empties the socket's buffer.
TEST(TCPSocket, ReadAllIntoWritesWhatArrivedAndEmptiesTheBuffer)
{
    const auto writeTo = [](QIODevice& device) {
        return [&device](const QByteArray& bytes) { return device.write(bytes) == bytes.size(); };
    };
    Peer peer;
    TCPSocket socket;
    Recorder rec(socket, false);
    ASSERT_TRUE(connectToPeer(socket, peer, rec));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    for (const QByteArray& piece : {QByteArray("one,"), QByteArray(100000, 'x')}) {
        peer.accepted->write(piece);
        peer.accepted->flush();
        const qint64 before = out.size();
        ASSERT_TRUE(waitUntil([&] {
            EXPECT_TRUE(socket.ReadAllInto(writeTo(out)));
            return out.size() == before + piece.size();
        }));
        EXPECT_EQ(socket.BytesAvailable(), 0);
    }
    EXPECT_EQ(out.data(), "one," + QByteArray(100000, 'x'));
    QBuffer full; // a device that takes nothing
    full.open(QIODevice::ReadOnly);
    peer.accepted->write("lost");
    ASSERT_TRUE(waitUntil([&] { return socket.BytesAvailable() == 4; }));
    EXPECT_FALSE(socket.ReadAllInto(writeTo(full)));
    EXPECT_EQ(socket.BytesAvailable(), 0);
}

TEST(TCPSocket, AcceptedConnectionSendsAndReportsSendComplete)
{
    TCPSocket listener;
    Recorder rec(listener);
    listener.Address = "127.0.0.1";
    ASSERT_TRUE(listener.Listen());
    QTcpSocket client;
    client.connectToHost("127.0.0.1", listener.ListeningPort());
    ASSERT_TRUE(waitUntil([&] { return rec.has("Connected"); }));
    listener.Write("payload");
    ASSERT_TRUE(waitUntil([&] { return rec.has("SendComplete"); }));
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        got += client.readAll();
        return got == "payload";
    }));
}

// A connection that ends while output the system has not taken is left is reset, whatever ends it: the peer must not
// take a cut stream for a whole one.
TEST(TCPSocket, EndingWithOutputLeftResetsTheConnection)
{
    const testsupport::LingeringLimit limit(200);
    struct Case
    {
        const char* name;
        std::function<void(std::unique_ptr<TCPSocket>&)> end;
    };
    const std::vector<Case> cases = {
        {"the lingering close gives up", [](std::unique_ptr<TCPSocket>& s) { s->Close(); }},
        {"the socket is destroyed", [](std::unique_ptr<TCPSocket>& s) { s.reset(); }},
        {"abort", [](std::unique_ptr<TCPSocket>& s) { s->Abort(); }},
        {"abort after a close",
         [](std::unique_ptr<TCPSocket>& s) {
             s->Close();
             s->Abort();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer;
        auto socket = std::make_unique<TCPSocket>();
        Recorder rec(*socket);
        ASSERT_TRUE(connectToRawPeer(*socket, peer, rec));
        socket->Write(bigOutput());
        ASSERT_GT(socket->BytesLeftToSend(), 0);
        c.end(socket);
        ASSERT_TRUE(waitUntil([&] { return peer.reset(); }, 5000)) << "the peer sees no reset";
        QByteArray got;
        EXPECT_EQ(peer.read(&got), RawPeer::End::Reset);
        EXPECT_LT(got.size(), bigOutput().size());
    }
}

// A caller with more to write (a file being sent) whose connection ends with the socket, everything written already
// handed to the system, still cuts the stream: the peer sees a reset, where a connection whose output is whole ends
// in order.
TEST(TCPSocket, AConnectionWithMoreToComeIsResetWhenTheSocketGoes)
{
    for (const bool more : {true, false}) {
        SCOPED_TRACE(more ? "more to come" : "output whole");
        RawPeer peer;
        auto socket = std::make_unique<TCPSocket>();
        Recorder rec(*socket);
        ASSERT_TRUE(connectToRawPeer(*socket, peer, rec));
        socket->SetOutputUnfinished(more);
        socket->Write("the first part of a file");
        ASSERT_TRUE(waitUntil([&] { return socket->BytesLeftToSend() == 0; }));
        socket.reset();
        QByteArray got;
        EXPECT_EQ(peer.readToEnd(&got), more ? RawPeer::End::Reset : RawPeer::End::InOrder);
    }
}

// The same at a normal end of the program: a helper program writes more than the system takes and exits, once with
// the output still in its socket and once in a lingering close.
TEST(TCPSocket, ANormalExitResetsAConnectionWithOutputLeft)
{
    for (const char* mode : {"socket", "close"}) {
        SCOPED_TRACE(mode);
        RawPeer peer;
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start(ORRIMO_TCP_EXIT_WRITER, {QString::number(peer.port()), mode});
        ASSERT_TRUE(writer.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return peer.accepted(); }));
        ASSERT_TRUE(waitUntil([&] { return writer.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer.exitCode(), 0);
        ASSERT_TRUE(waitUntil([&] { return peer.reset(); }, 5000)) << "the peer sees no reset";
        EXPECT_EQ(peer.read(), RawPeer::End::Reset);
    }
}

// A lingering close that hands everything over ends in order.
TEST(TCPSocket, ALingeringCloseThatFinishesEndsInOrder)
{
    RawPeer peer;
    TCPSocket socket;
    Recorder rec(socket);
    ASSERT_TRUE(connectToRawPeer(socket, peer, rec));
    socket.Write(bigOutput());
    socket.Close();
    QByteArray got;
    EXPECT_EQ(peer.readToEnd(&got), RawPeer::End::InOrder);
    EXPECT_EQ(got.size(), bigOutput().size());
}

// ShutdownOutput ends the stream once everything written has gone, keeps the connection for the peer's close, and
// tells what the system still holds for the peer.
TEST(TCPSocket, ShutdownOutputEndsTheStreamAfterTheOutput)
{
    RawPeer peer;
    TCPSocket socket;
    Recorder rec(socket);
    ASSERT_TRUE(connectToRawPeer(socket, peer, rec));
    socket.Write(bigOutput());
    socket.ShutdownOutput();
    EXPECT_FALSE(socket.OutputShutDown()) << "output is still waiting";
    EXPECT_GT(socket.BytesUnacknowledged(), 0);
    QByteArray got;
    EXPECT_EQ(peer.readToEnd(&got), RawPeer::End::InOrder);
    EXPECT_EQ(got.size(), bigOutput().size());
    EXPECT_TRUE(socket.OutputShutDown());
    EXPECT_TRUE(socket.IsConnected());
    socket.Write("late");
    ASSERT_TRUE(waitUntil([&] { return rec.has("Error 106"); }));
    ::shutdown(peer.fd, SHUT_WR);
    ASSERT_TRUE(waitUntil([&] { return rec.has("Error 102"); }));
    EXPECT_EQ(socket.BytesUnacknowledged(), 0);
}

// The peer's end of its output (a half-close) is its close, unless the socket is told that its output outlives that
// end: then the connection is read no more and its output still goes whole; a reset of the peer's afterwards, while
// output waits, still ends it (102, not in order).
TEST(TCPSocket, APeerHalfCloseEndsTheConnectionUnlessOurOutputOutlivesIt)
{
    for (const bool outlives : {false, true}) {
        SCOPED_TRACE(outlives ? "output outlives the peer's end" : "the peer's end is its close");
        RawPeer peer;
        TCPSocket socket;
        Recorder rec(socket);
        ASSERT_TRUE(connectToRawPeer(socket, peer, rec));
        socket.SetOutputOutlivesPeerEnd(outlives);
        ASSERT_EQ(::write(peer.fd, "bytes before the end", 20), 20);
        ::shutdown(peer.fd, SHUT_WR);
        if (!outlives) {
            ASSERT_TRUE(waitUntil([&] { return rec.has("Error 102"); }));
            EXPECT_TRUE(socket.PeerClosedInOrder());
            EXPECT_EQ(rec.data, "bytes before the end");
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return socket.PeerOutputEnded(); }));
        EXPECT_EQ(rec.data, "bytes before the end");
        socket.Write(bigOutput());
        socket.ShutdownOutput();
        QByteArray got;
        EXPECT_EQ(peer.readToEnd(&got), RawPeer::End::InOrder);
        EXPECT_EQ(got.size(), bigOutput().size());
        EXPECT_TRUE(socket.IsConnected());
        EXPECT_FALSE(rec.has("Error 102"));
    }
    // Output that waits for room when the peer, having ended its output, resets the connection.
    RawPeer peer;
    TCPSocket socket;
    Recorder rec(socket);
    ASSERT_TRUE(connectToRawPeer(socket, peer, rec));
    socket.SetOutputOutlivesPeerEnd(true);
    ::shutdown(peer.fd, SHUT_WR);
    ASSERT_TRUE(waitUntil([&] { return socket.PeerOutputEnded(); }));
    socket.Write(bigOutput());
    ASSERT_TRUE(waitUntil([&] { return socket.BytesLeftToSend() > 0 && !rec.has("SendComplete"); }));
    const linger immediate{1, 0};
    ::setsockopt(peer.fd, SOL_SOCKET, SO_LINGER, &immediate, sizeof(immediate));
    ::close(peer.fd);
    peer.fd = -1;
    ASSERT_TRUE(waitUntil([&] { return rec.has("Error 102"); }));
    EXPECT_FALSE(socket.PeerClosedInOrder());
    EXPECT_FALSE(rec.has("SendComplete"));
}

// After back-pressure, a SendComplete handler that closes the connection and connects again gets the new
// connection's events.
TEST(TCPSocket, ConnectInsideSendCompleteAfterBackPressureReports)
{
    Peer first;
    Peer second;
    TCPSocket socket;
    Recorder rec(socket, false);
    ASSERT_TRUE(connectToPeer(socket, first, rec));
    QObject::connect(&socket, &TCPSocket::SendComplete, [&] {
        socket.Close();
        socket.Port = second.port();
        socket.Connect();
    });
    socket.Write(bigOutput());
    ASSERT_GT(socket.BytesLeftToSend(), 0) << "no back-pressure";
    QByteArray got;
    ASSERT_TRUE(waitUntil(
        [&] {
            got += first.accepted->readAll();
            return rec.has("SendComplete");
        },
        30000));
    ASSERT_TRUE(waitUntil([&] { return second.accepted != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return std::count(rec.events.begin(), rec.events.end(), "Connected") == 2; }))
        << "the new connection never reported";
}

// Events that answer events (a SendComplete handler that writes again) leave the event loop its other work.
TEST(TCPSocket, HandlersThatAnswerEveryEventDoNotStarveTimers)
{
    Peer peer;
    TCPSocket socket;
    Recorder rec(socket, false);
    ASSERT_TRUE(connectToPeer(socket, peer, rec));
    QObject::connect(peer.accepted, &QTcpSocket::readyRead, [&] { peer.accepted->readAll(); });
    constexpr int kMost = 200000;
    int writes = 0;
    bool ticked = false;
    QObject::connect(&socket, &TCPSocket::SendComplete, [&] {
        if (!ticked && ++writes < kMost)
            socket.Write("x");
    });
    QTimer timer; // a timer of the system's clock, not a posted call
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticked = true; });
    timer.start(1);
    socket.Write("x"); // from outside any socket handling: the events come from the event loop
    ASSERT_TRUE(waitUntil([&] { return ticked; }, 30000));
    EXPECT_LT(writes, kMost) << "the timer waited for every event";
}

// A handler that runs an event loop of its own does not hold other sockets' output and events meanwhile.
TEST(TCPSocket, ANestedEventLoopInAHandlerHoldsNothingOfOtherSockets)
{
    struct Case
    {
        const char* name;
        // Acts on `other` from a timer of the nested loop; `done` tells when the effect was seen.
        std::function<void(TCPSocket& other, Peer& otherPeer)> act;
        std::function<bool(Recorder& rec, Peer& otherPeer)> done;
    };
    const std::vector<Case> cases = {
        {"output", [](TCPSocket& other, Peer&) { other.Write("ping"); },
         [](Recorder&, Peer& p) { return p.accepted->bytesAvailable() >= 4; }},
        {"event", [](TCPSocket& other, Peer&) { other.Write(QByteArray()); },
         [](Recorder& r, Peer&) { return r.has("SendComplete"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer;
        Peer otherPeer;
        TCPSocket socket;
        TCPSocket other;
        Recorder rec(socket, false);
        Recorder otherRec(other);
        ASSERT_TRUE(connectToPeer(socket, peer, rec));
        ASSERT_TRUE(connectToPeer(other, otherPeer, otherRec));
        bool seen = false;
        QObject::connect(&socket, &TCPSocket::DataAvailable, [&] {
            socket.ReadAll();
            QEventLoop nested; // as a message box runs
            QTimer::singleShot(0, [&] { c.act(other, otherPeer); });
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (c.done(otherRec, otherPeer)) {
                    seen = true;
                    nested.quit();
                }
            });
            poll.start(5);
            QTimer::singleShot(3000, &nested, &QEventLoop::quit);
            nested.exec();
        });
        peer.accepted->write("go");
        ASSERT_TRUE(waitUntil([&] { return !rec.events.empty() && rec.events.back() == "DataAvailable"; }));
        EXPECT_TRUE(seen);
    }
}

// Out of descriptors, a listener with a waiting connection stops watching and raises Error 100 (it would wake again
// at once, without end).
TEST(TCPSocket, AcceptOutOfDescriptorsRaisesError100)
{
    TCPSocket listener;
    Recorder rec(listener);
    listener.Address = "127.0.0.1";
    ASSERT_TRUE(listener.Listen());
    if (testsupport::AddressSanitizerBuild())
        GTEST_SKIP() << "the sanitizers' checks of a call need descriptors of their own";
    QTcpSocket client;
    client.connectToHost("127.0.0.1", listener.ListeningPort());
    ASSERT_TRUE(client.waitForConnected(5000));

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    std::vector<int> filler;
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    filler.push_back(probe);
    rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(probe + 8);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back(fd);
    const bool raised = waitUntil([&] { return !rec.events.empty(); }, 5000);
    for (const int fd : filler)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(raised);
    EXPECT_EQ(rec.events, std::vector<QString>{"Error 100"});
    EXPECT_FALSE(listener.IsListening());
}

// Writing nothing promises SendComplete only once what was written before has gone.
TEST(TCPSocket, EmptyWriteCompletesAfterTheOutputBeforeIt)
{
    Peer peer;
    TCPSocket socket;
    Recorder rec(socket, false);
    ASSERT_TRUE(connectToPeer(socket, peer, rec));
    qint64 leftAtCompletion = -1;
    QObject::connect(&socket, &TCPSocket::SendComplete, [&] {
        if (leftAtCompletion < 0)
            leftAtCompletion = socket.BytesLeftToSend();
    });
    socket.Write(bigOutput());
    ASSERT_GT(socket.BytesLeftToSend(), 0);
    socket.Write(QByteArray());
    testsupport::drainEvents();
    ASSERT_TRUE(waitUntil(
        [&] {
            peer.accepted->readAll();
            return rec.has("SendComplete");
        },
        30000));
    EXPECT_EQ(leftAtCompletion, 0);
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "SendComplete"), 1);
}
