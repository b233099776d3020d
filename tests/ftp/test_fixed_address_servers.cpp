// The loopback FTP servers of the tests on a fixed address and port (port 21 of 127.0.x.y, where sessions made from a
// stored configuration connect) would share it with every other run of the tests on the machine: each test program
// has a network of its own, and where it cannot, a server that finds its address held waits until the other run lets
// go of it. One that cannot start says why.
#include "support/ftp_test_server.h"
#include "support/own_network.h"
#include "support/scripted_ftp_server.h"

#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace testsupport;

namespace {

enum class Kind { Python, Scripted };

// Starts a server of `kind` on host:21 and tells whether it listens, with its error text.
std::pair<bool, QString> startOn(Kind kind, const QString& host)
{
    if (kind == Kind::Scripted) {
        const ScriptedFtpServer server(QHostAddress(host), 21);
        return {server.isListening(), server.errorText()};
    }
    FtpTestServer::Options options;
    options.host = host;
    options.port = 21;
    const FtpTestServer server(options);
    return {server.isRunning(), server.errorText()};
}

QByteArray networkOf(pid_t pid)
{
    char target[256] = {};
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/ns/net";
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

} // namespace

TEST(FixedAddressServers, TestProgramHasANetworkOfItsOwn)
{
    if (OwnNetworkMissing().startsWith("unshare("))
        GTEST_SKIP() << "this system gives no network namespace: " << OwnNetworkMissing().toStdString();
    ASSERT_TRUE(OwnNetworkMissing().isEmpty()) << OwnNetworkMissing().toStdString();
    const QByteArray own = networkOf(::getpid());
    ASSERT_FALSE(own.isEmpty());
    EXPECT_NE(own, networkOf(::getppid())) << "the program that started this one has another";
    // Its loopback interface is up: an address of 127.0.0.0/8 other than 127.0.0.1 takes a listener.
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress("127.0.142.3"), 0)) << server.errorString().toStdString();
}

TEST(FixedAddressServers, WaitUntilAnotherRunLetsGoOfTheAddress)
{
    for (const Kind kind : {Kind::Python, Kind::Scripted}) {
        SCOPED_TRACE(kind == Kind::Python ? "pyftpdlib server" : "scripted server");
        const QString host = kind == Kind::Python ? "127.0.142.1" : "127.0.142.2";
        auto otherRun = std::make_unique<QTcpServer>();
        ASSERT_TRUE(otherRun->listen(QHostAddress(host), 21)) << otherRun->errorString().toStdString();
        QTimer::singleShot(1000, [&otherRun] { otherRun.reset(); });
        const auto [listening, error] = startOn(kind, host);
        EXPECT_TRUE(listening) << error.toStdString();
        EXPECT_FALSE(otherRun) << "it listens only once the other run let go";
    }
}

TEST(FixedAddressServers, ServerThatCannotListenSaysWhy)
{
    for (const Kind kind : {Kind::Python, Kind::Scripted}) {
        SCOPED_TRACE(kind == Kind::Python ? "pyftpdlib server" : "scripted server");
        const auto [listening, error] = startOn(kind, "192.0.2.1"); // no address of this machine
        EXPECT_FALSE(listening);
        const QString reason = kind == Kind::Python ? "192.0.2.1:21: Cannot assign requested address"
                                                    : "192.0.2.1:21: The address is not available";
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
    }
}
