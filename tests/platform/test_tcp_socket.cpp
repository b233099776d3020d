// TCPSocket against real loopback peers (QTcpServer / QTcpSocket on 127.0.0.1, free ports).
#include "platform/net/tcp_socket.h"
#include "support/wait.h"

#include <QBuffer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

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
        ASSERT_TRUE(waitUntil([&] {
            got += peer.accepted->readAll();
            return peer.accepted->state() == QAbstractSocket::UnconnectedState && peer.accepted->bytesAvailable() == 0;
        }, 30000));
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
