// A SessionQueue against a server that refuses the run's sessions before their log-on, as one does whose places per
// client another program holds: the first sessions are refused, one more is tried a second later, and when that one
// is refused too the others fail at once with its reason, without connecting (a server that bans an address it keeps
// refusing would ban this one). When the server has a place again by then, that one logs on and the run goes on.
#include "tests/ftp/queued_uploads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace testsupport;

namespace {

const QString kTooMany = QStringLiteral("421 Too many connections from the same IP address.");

// A server whose every place is taken: each connection gets kTooMany and is closed. It notes when each came.
class FullServer
{
public:
    FullServer()
    {
        m_clock.start();
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connectedAtMs.push_back(m_clock.elapsed());
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->write((kTooMany + QStringLiteral("\r\n")).toLatin1());
                socket->disconnectFromHost();
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }
    int port() const { return m_server.serverPort(); }

    std::vector<qint64> connectedAtMs;

private:
    QElapsedTimer m_clock;
    QTcpServer m_server;
};

// The session failed once, with the server's refusal.
void expectFailedWithTheServersReason(const RecordingStatus& r)
{
    EXPECT_TRUE(r.successes.isEmpty());
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors.front().trimmed(), QStringLiteral("Error: ") + kTooMany);
}

const std::vector<Account> kAccounts = {{QStringLiteral("tester"), QStringLiteral("secret"), QString()},
                                        {QStringLiteral("other"), QStringLiteral("secret2"), QStringLiteral("/b")}};

} // namespace

// Fault: with every place of the server taken, each refused session failed with its 421 and the queue started the
// next ones at once: a connection per upload (1,603 refused in one run of 1,600 uploads), which a server that bans
// addresses answers with a ban. Now one burst (one session per account, none having logged on) and one connection
// more, a second later; every upload fails with the server's reason.
TEST(SessionQueueFullServer, OneRefusedBurstAndOneConnectionMoreThenEveryUploadFailsWithTheServersReason)
{
    constexpr int kUploads = 16;
    FullServer server;
    ASSERT_TRUE(server.isListening());
    QueuedUploads run(server.port());
    for (int i = 0; i < kUploads; ++i)
        run.add(kAccounts[size_t(i % 2)], QStringLiteral("cal%1.ics").arg(i), "BEGIN:VCALENDAR\n");
    run.startAll();
    ASSERT_TRUE(run.finish());

    const std::vector<qint64>& at = server.connectedAtMs;
    ASSERT_EQ(at.size(), kAccounts.size() + 1);
    EXPECT_GE(at.back() - at[at.size() - 2], 1000);
    for (int i = 0; i < kUploads; ++i) {
        SCOPED_TRACE(i);
        expectFailedWithTheServersReason(recorderOf(*run.sessions()[size_t(i)]));
    }
}

// The server frees its places after the first burst was refused: the connection tried a second later logs on, and the
// run goes on; only the burst's sessions failed.
TEST(SessionQueueFullServer, ASessionTriedAfterTheRefusedBurstLogsOnAndTheRunGoesOn)
{
    constexpr int kUploads = 10;
    FtpTestServer::Options options;
    options.maxSessionsPerClient = 2;
    options.moreUsers = {{QStringLiteral("other"), QStringLiteral("secret2")}};
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    QDir().mkpath(server.root() + QStringLiteral("/b"));
    // Another program's two sessions hold the server's places.
    std::vector<std::unique_ptr<QTcpSocket>> holders;
    for (int i = 0; i < 2; ++i) {
        holders.push_back(std::make_unique<QTcpSocket>());
        holders.back()->connectToHost(QHostAddress::LocalHost, quint16(server.port()));
        ASSERT_TRUE(holders.back()->waitForReadyRead(10000));
        ASSERT_TRUE(holders.back()->readAll().startsWith("220"));
    }

    QueuedUploads run(server);
    for (int i = 0; i < kUploads; ++i)
        run.add(kAccounts[size_t(i % 2)], QStringLiteral("cal%1.ics").arg(i), randomBytes(3000 + i, quint32(i)));
    run.startAll();
    const auto answered = [&] {
        int n = 0;
        for (const auto& s : run.sessions())
            n += recorderOf(*s).ends();
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return answered() > 0; }, 30000));
    holders.clear();
    ASSERT_TRUE(run.finish());

    for (int i = 0; i < kUploads; ++i) {
        SCOPED_TRACE(i);
        const RecordingStatus& r = recorderOf(*run.sessions()[size_t(i)]);
        if (i < int(kAccounts.size())) {
            expectFailedWithTheServersReason(r);
            continue;
        }
        EXPECT_EQ(r.successes, QStringList{QStringLiteral("File Transfer Complete.")})
            << r.errors.join(QLatin1Char('|')).toStdString();
        const QString folder = i % 2 == 0 ? QString() : QStringLiteral("/b");
        EXPECT_EQ(readFile(server.root() + folder + QStringLiteral("/cal%1.ics").arg(i)),
                  randomBytes(3000 + i, quint32(i)));
    }
}
