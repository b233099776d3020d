// A SessionQueue against a server that refuses the run's sessions before their log-on with none of them there, as
// one does whose places per client another program holds, or one that is down: one session tries again alone, 1, 2,
// 4 ... s later, while the others wait without connecting (a server that bans an address it keeps refusing would ban
// this one); when it logs on the others follow, and when the time-out has passed since the first refusal every
// upload fails at once with the server's reason.
#include "tests/ftp/queued_uploads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <csignal>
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

using TryRecord = ftp::SessionQueue::TryRecord;
using ftp::queuepolicy::Cause;

} // namespace

// Fault: with every place of the server taken, each refused session failed with its 421 and the queue started the
// next ones at once: a connection per upload, which a server that bans addresses answers with a ban; a later form
// gave up after one further try a second later, although a server full for a few seconds frees its places again.
// Now one session tries again alone, 1, 2, 4 ... s after the first refusal, until the sessions' time-out has passed
// since then; then every upload fails at once with the server's reason: a handful of connections, and a wait with an
// end.
TEST(SessionQueueFullServer, AServerThatStaysFullIsTriedAloneUntilTheTimeOutThenEveryUploadFails)
{
    constexpr int kUploads = 16;
    constexpr int kTimeoutSeconds = 8;
    FullServer server;
    ASSERT_TRUE(server.isListening());
    QueuedUploads run(server.port());
    for (int i = 0; i < kUploads; ++i)
        run.add(kAccounts[size_t(i % 2)], QStringLiteral("cal%1.ics").arg(i), "BEGIN:VCALENDAR\n")
            ->SetTimeoutSeconds(kTimeoutSeconds);
    QElapsedTimer clock;
    clock.start();
    run.startAll();
    ASSERT_TRUE(run.finish((kTimeoutSeconds + 10) * 1000));

    const std::vector<qint64>& at = server.connectedAtMs;
    EXPECT_LE(at.size(), 10u);
    // The burst (one session per account), then one at a time, each wait twice the last.
    ASSERT_GE(at.size(), kAccounts.size() + 3);
    for (size_t i = kAccounts.size() + 1; i + 1 < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], 1900) << i;
    EXPECT_GE(at.back() - at.front(), kTimeoutSeconds * 1000 - 100);
    for (int i = 0; i < kUploads; ++i) {
        SCOPED_TRACE(i);
        expectFailedWithTheServersReason(recorderOf(*run.sessions()[size_t(i)]));
    }
}

namespace {

// How a server full of another program's sessions refuses ours.
struct FullAnswer
{
    const char* name;
    const char* refusal; // the server's reply to a session past its limit
    bool countAtPass;    // given to PASS, the server's sessions counted then (proftpd); else at the greeting
};

void PrintTo(const FullAnswer& c, std::ostream* os)
{
    *os << c.name;
}

class AServerFullForFiveSeconds : public ::testing::TestWithParam<FullAnswer>
{
};

} // namespace

// Fault: a server whose places per client another program held for five seconds was given up after 1.2 s and two
// connections: every upload failed; and where the server says so at PASS ("530 Sorry, the maximum number of clients
// (2) from your host are already connected."), each account's first refusal, with none of ours there, was taken for
// its log-on refused: every upload failed within a tenth of a second. The session tried alone again 1, 3 and 7 s
// after the first refusal logs on once the places are free, and every upload arrives.
TEST_P(AServerFullForFiveSeconds, IsWaitedForAndEveryUploadArrives)
{
    constexpr int kUploads = 20;
    FtpTestServer::Options options;
    options.maxSessionsPerClient = 2;
    options.refusal = QString::fromLatin1(GetParam().refusal);
    options.countAtPass = GetParam().countAtPass;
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
    int triesWhileFull = 0;
    run.queue.SetTryObserver([&](const TryRecord&) { triesWhileFull += holders.empty() ? 0 : 1; });
    for (int i = 0; i < kUploads; ++i)
        run.add(kAccounts[size_t(i % 2)], QStringLiteral("cal%1.ics").arg(i), randomBytes(3000 + i, quint32(i)));
    run.startAll();
    QTimer::singleShot(5000, [&] { holders.clear(); });
    ASSERT_TRUE(run.finish());

    EXPECT_LE(triesWhileFull, 10);
    for (int i = 0; i < kUploads; ++i) {
        SCOPED_TRACE(i);
        expectUploaded(recorderOf(*run.sessions()[size_t(i)]));
        const QString folder = i % 2 == 0 ? QString() : QStringLiteral("/b");
        EXPECT_EQ(readFile(server.root() + folder + QStringLiteral("/cal%1.ics").arg(i)),
                  randomBytes(3000 + i, quint32(i)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    SessionQueueFullServer, AServerFullForFiveSeconds,
    ::testing::Values(
        FullAnswer{"AtTheGreeting", "421 Too many connections from the same IP address.", false},
        FullAnswer{"AtPass", "530 Sorry, the maximum number of clients (2) from your host are already connected.",
                   true}),
    [](const ::testing::TestParamInfo<FullAnswer>& info) { return std::string(info.param.name); });

// Fault: a server restarted while sessions ran (down for five seconds) spaced the uploads after it a second apart:
// the sessions the restart cut counted as ends, the refusals right after them as places freed late, and the gap grew
// to its longest; and a waiting upload refused five times during the outage was given up 3.75 s into it. A session
// cut by a reset is no end: the server is waited for as one that refuses with none of ours there, no waiting upload
// fails, and once one has logged on again the others start with the gap and the limit learned before (refusals read
// just before the cuts lower it for no longer than until those cuts are read). A fault of that last rule: killed
// within a second of the first burst's refusals, the server was taken to have gone with them, its limit forgotten,
// and every waiting upload tried at once while it was down; once a session started after them has logged on, they
// were its limit.
struct Restart
{
    const char* name;
    int endsBeforeKill; // uploads answered before the server is killed
};

void PrintTo(const Restart& restart, std::ostream* out)
{
    *out << restart.name;
}

class SessionQueueRestart : public ::testing::TestWithParam<Restart>
{
};

TEST_P(SessionQueueRestart, IsWaitedForWithItsGapAndLimit)
{
    constexpr int kUploads = 40;
    constexpr int kLimit = 2;
    constexpr int kRate = 200000; // bytes a second per upload: each takes about a quarter of a second
    FtpTestServer::Options options;
    options.maxSessionsPerClient = kLimit;
    options.placeReleaseDelay = 0.001;
    options.uploadBytesPerSecond = kRate;
    options.moreUsers = {{QStringLiteral("other"), QStringLiteral("secret2")}};
    auto server = std::make_unique<FtpTestServer>(options);
    ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
    options.port = server->port();
    std::vector<QString> roots = {server->root()};
    QDir().mkpath(server->root() + QStringLiteral("/b"));

    QueuedUploads run(server->port());
    std::vector<TryRecord> tries;
    std::vector<bool> afterRestart;
    bool restarted = false;
    run.queue.SetTryObserver([&](const TryRecord& r) {
        tries.push_back(r);
        afterRestart.push_back(restarted);
    });
    for (int i = 0; i < kUploads; ++i)
        run.add(kAccounts[size_t(i % 2)], QStringLiteral("cal%1.ics").arg(i), randomBytes(kRate / 4 + i, quint32(i)));
    run.startAll();
    const auto answered = [&] {
        int n = 0;
        for (const auto& s : run.sessions())
            n += recorderOf(*s).ends();
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return answered() >= GetParam().endsBeforeKill && run.queue.Running() > 0; }, 60000));
    int gapBefore = 0;
    int limitBefore = INT_MAX;
    for (const TryRecord& r : tries) {
        gapBefore = r.gapAfterMs;
        limitBefore = r.limitAfter;
    }
    const size_t triesBefore = tries.size();
    std::vector<bool> waitingAtStop;
    for (const auto& s : run.sessions())
        waitingAtStop.push_back(s->CurrentRun() == 0);
    ASSERT_EQ(::kill(pid_t(server->pid()), SIGKILL), 0);
    server.reset();
    QTimer::singleShot(5000, [&] {
        server = std::make_unique<FtpTestServer>(options);
        QDir().mkpath(server->root() + QStringLiteral("/b"));
        roots.push_back(server->root());
        restarted = true;
    });
    ASSERT_TRUE(run.finish(90000));
    ASSERT_TRUE(server && server->isRunning()) << (server ? server->errorText().toStdString() : "");

    std::string all;
    for (size_t i = 0; i < tries.size(); ++i)
        all += std::string(afterRestart[i] ? "after the restart: " : "") +
               (tries[i].refused ? "refused (cause " + std::to_string(int(tries[i].cause)) + ")" : "through") +
               ", gap before " + std::to_string(tries[i].gapBeforeMs) + " ms, after " +
               std::to_string(tries[i].gapAfterMs) + " ms, limit " + std::to_string(tries[i].limitAfter) + "\n";
    SCOPED_TRACE(all);
    bool loggedOnAgain = false;
    int refusedWhileDown = 0;
    for (size_t i = 0; i < tries.size(); ++i) {
        const TryRecord& r = tries[i];
        // (A refusal read before the cuts of the sessions beside it may lower the limit for a moment; the cut that
        // follows gives it back.)
        if (i >= triesBefore && afterRestart[i]) {
            EXPECT_EQ(r.limitAfter, limitBefore) << i;
        }
        if (afterRestart[i] && !r.refused)
            loggedOnAgain = true;
        if (r.refused && !loggedOnAgain && (!afterRestart[i] || r.cause == Cause::ServerRefuses))
            refusedWhileDown += r.cause == Cause::ServerRefuses ? 1 : 0;
        if (loggedOnAgain) {
            EXPECT_NE(r.cause == Cause::ServerRefuses && r.refused, true) << i;
            EXPECT_LT(r.gapBeforeMs, std::max(4 * gapBefore, 250)) << i;
        }
    }
    EXPECT_TRUE(loggedOnAgain);
    EXPECT_LE(refusedWhileDown, 6);
    for (int i = 0; i < kUploads; ++i) {
        if (!waitingAtStop[size_t(i)])
            continue;
        SCOPED_TRACE(i);
        expectUploaded(recorderOf(*run.sessions()[size_t(i)]));
        const QString folder = i % 2 == 0 ? QString() : QStringLiteral("/b");
        EXPECT_EQ(readFile(roots.back() + folder + QStringLiteral("/cal%1.ics").arg(i)),
                  randomBytes(kRate / 4 + i, quint32(i)));
    }
}

INSTANTIATE_TEST_SUITE_P(SessionQueueFullServer, SessionQueueRestart,
                         ::testing::Values(Restart{"WithinASecondOfTheFirstRefusals", 3},
                                           Restart{"WellAfterTheFirstRefusals", 8}),
                         [](const ::testing::TestParamInfo<Restart>& info) { return info.param.name; });
