// An exception thrown by a socket's event handler reaches the application's handler of unhandled errors (as any
// event handler's does), and the socket goes on delivering.
#include "platform/gui/application.h"
#include "platform/net/tcp_socket.h"
#include "support/wait.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <stdexcept>

using platform::TCPSocket;
using testsupport::waitUntil;

// Connects a TCPSocket to a local server and lets the peer write twice. The first text makes the
// DataAvailable handler throw, and the message must reach the application's handler; the second
// must still be received after that.
TEST(SocketHandlerErrors, AnExceptionFromAHandlerReachesTheUnhandledErrorHandler)
{
    QStringList seen;
    gui::Application::setUnhandledErrorHandler([&](const std::exception& e) { seen << e.what(); });
    QTcpServer server;
    // Port 0 lets the system pick a free port, which serverPort() then tells the socket.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket* peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });

    TCPSocket socket;
    QByteArray received;
    bool connected = false;
    QObject::connect(&socket, &TCPSocket::Connected, [&] { connected = true; });
    QObject::connect(&socket, &TCPSocket::DataAvailable, [&] {
        received += socket.ReadAll();
        // The received text still starts with "throw" when the second part comes, so the check of
        // seen keeps the handler from throwing again.
        if (received.startsWith("throw") && seen.isEmpty())
            throw std::runtime_error("the handler failed");
    });
    socket.Address = "127.0.0.1";
    socket.Port = server.serverPort();
    socket.Connect();
    ASSERT_TRUE(waitUntil([&] { return connected && peer; }));
    peer->write("throw");
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringList{"the handler failed"});
    peer->write(" and go on");
    EXPECT_TRUE(waitUntil([&] { return received == "throw and go on"; }));
    // The first handler refers to the local seen, so it is replaced before seen goes away.
    gui::Application::setUnhandledErrorHandler([](const std::exception&) {});
}
