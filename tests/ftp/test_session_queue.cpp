// Sessions started through a SessionQueue against a real pyftpdlib server that refuses (421) control connections
// past its limit per client: every upload arrives, no more run at once than the queue allows, and waiting sessions
// start in the order they were handed over.
#include "ftp/session_queue.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/wait.h"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace testsupport;

namespace {

struct Case
{
    const char* name;
    int perServer;
    int total;
    QStringList addresses; // used in turn; "127.0.0.1" and "localhost" are two servers to the queue, one here
    int serverLimit;       // what the server accepts from this client at once
    int sessions;
    int startAtOnce; // sessions that start as they are handed over: one per account until it has logged on
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class SessionQueueTest : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(SessionQueueTest, EveryUploadArrivesWithinTheLimits)
{
    const Case& c = GetParam();
    FtpTestServer::Options options;
    options.maxSessionsPerClient = c.serverLimit;
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    QTemporaryDir local;

    ftp::SessionQueue queue(c.perServer, c.total);
    std::vector<std::shared_ptr<FTPSessionClass>> sessions;
    int peak = 0;
    int ended = 0;
    bool inOrder = true;
    // Sessions to one server start in the order they were handed over: those started are a prefix of its list.
    auto checkOrder = [&] {
        for (const QString& address : c.addresses) {
            bool waitingSeen = false;
            for (const auto& s : sessions) {
                if (s->ServerAddress != address)
                    continue;
                const bool started = s->CurrentRun() > 0;
                if (started && waitingSeen)
                    inOrder = false;
                waitingSeen = waitingSeen || !started;
            }
        }
    };
    for (int i = 0; i < c.sessions; ++i) {
        const QString name = QStringLiteral("cal%1.ics").arg(i);
        writeFile(local.filePath(name), randomBytes(3000 + i, quint32(i)));
        auto s = makeFtpSession(server.port(), server.user(), server.password(), name);
        s->ServerAddress = c.addresses.at(i % c.addresses.size());
        s->SetLocalDirectoryPathName(local.path() + QLatin1Char('/'));
        s->AddFileName(name);
        s->SetTimeoutSeconds(20);
        auto onEnd = [&](const QString&) {
            ++ended;
            peak = std::max(peak, queue.Running());
            checkOrder();
        };
        recorderOf(*s).onSuccess = onEnd;
        recorderOf(*s).onError = onEnd;
        sessions.push_back(s);
        queue.Start(s, &FTPSessionClass::StartPutFile);
        peak = std::max(peak, queue.Running());
    }
    checkOrder();
    EXPECT_EQ(queue.Running(), c.startAtOnce);
    EXPECT_EQ(queue.Waiting(), c.sessions - queue.Running());

    ASSERT_TRUE(waitUntil([&] { return ended == c.sessions; }, 60000)) << ended << " of " << c.sessions;
    EXPECT_TRUE(waitUntil([&] { return queue.Running() == 0; }));
    EXPECT_EQ(queue.Waiting(), 0);
    EXPECT_LE(peak, c.total);
    EXPECT_EQ(peak, c.serverLimit); // once logged on, as many as the queue allows
    EXPECT_TRUE(inOrder);
    for (int i = 0; i < c.sessions; ++i) {
        SCOPED_TRACE(i);
        const QString name = QStringLiteral("cal%1.ics").arg(i);
        EXPECT_EQ(recorderOf(*sessions[size_t(i)]).successes, QStringList{QStringLiteral("File Transfer Complete.")})
            << recorderOf(*sessions[size_t(i)]).errors.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(readFile(server.root() + QLatin1Char('/') + name), randomBytes(3000 + i, quint32(i)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SessionQueueTest,
    ::testing::Values(
        Case{"PerServer", 4, 64, {QStringLiteral("127.0.0.1")}, 4, 24, 1},
        Case{"InAll", 4, 3, {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}, 3, 24, 2},
        Case{"AddressCaseIsOneServer", 2, 64, {QStringLiteral("LOCALHOST"), QStringLiteral("localhost")}, 2, 12, 1}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A session whose server is full waits without holding back one to a server that has room.
TEST(SessionQueue, AFullServerHoldsBackOnlyItsOwnSessions)
{
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    QTemporaryDir local;
    writeFile(local.filePath("a.ics"), "BEGIN:VCALENDAR\n");
    ftp::SessionQueue queue(1, 64);
    std::vector<std::shared_ptr<FTPSessionClass>> sessions;
    for (const char* address : {"127.0.0.1", "127.0.0.1", "localhost"}) {
        auto s = makeFtpSession(server.port());
        s->ServerAddress = QString::fromLatin1(address);
        s->SetLocalDirectoryPathName(local.path() + QLatin1Char('/'));
        s->AddFileName(QStringLiteral("a.ics"));
        sessions.push_back(s);
        queue.Start(s, &FTPSessionClass::StartPutFile);
    }
    EXPECT_GT(sessions[0]->CurrentRun(), 0u);
    EXPECT_EQ(sessions[1]->CurrentRun(), 0u);
    EXPECT_GT(sessions[2]->CurrentRun(), 0u);
    EXPECT_EQ(queue.Running(), 2);
    EXPECT_EQ(queue.Waiting(), 1);
    ASSERT_TRUE(waitUntil([&] {
        return recorderOf(*sessions[0]).ends() + recorderOf(*sessions[1]).ends() + recorderOf(*sessions[2]).ends() == 3;
    }));
    for (const auto& s : sessions)
        EXPECT_EQ(recorderOf(*s).successes, QStringList{QStringLiteral("File Transfer Complete.")});
}

// Sessions to several accounts start in the one order they were handed over in: when a session ends and more than
// one account has room, the earliest session waiting starts, whichever account it is for. (The first two, one per
// account, have logged on before either ends: until then an account runs no second session.)
TEST(SessionQueue, SessionsOfSeveralAccountsStartInTheOrderTheyWereHandedOver)
{
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    QTemporaryDir local;
    ftp::SessionQueue queue(2, 2);
    // Two accounts to the queue ("127.0.0.1" and "localhost"), one server here.
    const char* const accounts[] = {"127.0.0.1", "localhost", "127.0.0.1", "127.0.0.1", "localhost", "127.0.0.1",
                                    "localhost", "127.0.0.1", "127.0.0.1", "localhost", "localhost", "localhost"};
    std::vector<std::shared_ptr<FTPSessionClass>> sessions;
    int ended = 0;
    bool inOrder = true;
    // Those started are a prefix of the list.
    auto checkOrder = [&] {
        bool waitingSeen = false;
        for (const auto& s : sessions) {
            const bool started = s->CurrentRun() > 0;
            if (started && waitingSeen)
                inOrder = false;
            waitingSeen = waitingSeen || !started;
        }
    };
    for (const char* address : accounts) {
        const QString name = QStringLiteral("cal%1.ics").arg(sessions.size());
        writeFile(local.filePath(name), randomBytes(2000 + qint64(sessions.size()), quint32(sessions.size())));
        auto s = makeFtpSession(server.port());
        s->ServerAddress = QString::fromLatin1(address);
        s->SetLocalDirectoryPathName(local.path() + QLatin1Char('/'));
        s->AddFileName(name);
        auto onEnd = [&](const QString&) {
            ++ended;
            checkOrder();
        };
        recorderOf(*s).onSuccess = onEnd;
        recorderOf(*s).onError = onEnd;
        sessions.push_back(s);
        queue.Start(s, &FTPSessionClass::StartPutFile);
        checkOrder();
    }
    const int count = int(sessions.size());
    ASSERT_TRUE(waitUntil([&] { return ended == count; }, 60000)) << ended << " of " << count;
    EXPECT_TRUE(inOrder);
    for (const auto& s : sessions)
        EXPECT_EQ(recorderOf(*s).successes, QStringList{QStringLiteral("File Transfer Complete.")})
            << recorderOf(*s).errors.join(QLatin1Char('|')).toStdString();
}

// A queue that goes away drops the sessions still waiting; those running end as they would have.
TEST(SessionQueue, WaitingSessionsGoWithTheQueue)
{
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    QTemporaryDir local;
    writeFile(local.filePath("a.ics"), "BEGIN:VCALENDAR\n");
    std::weak_ptr<FTPSessionClass> waiting;
    auto running = makeFtpSession(server.port());
    {
        ftp::SessionQueue queue(1, 1);
        auto second = makeFtpSession(server.port());
        for (const auto& s : {running, second}) {
            s->SetLocalDirectoryPathName(local.path() + QLatin1Char('/'));
            s->AddFileName(QStringLiteral("a.ics"));
            queue.Start(s, &FTPSessionClass::StartPutFile);
        }
        waiting = second;
    }
    EXPECT_TRUE(waiting.expired());
    ASSERT_TRUE(waitForEnds(*running));
    EXPECT_EQ(recorderOf(*running).successes, QStringList{QStringLiteral("File Transfer Complete.")});
}

// Until a session of an account has logged on to a server, the account runs no second session there; once one has,
// the others start at once, while it still runs (its upload is slow here), not when it ends.
TEST(SessionQueue, AnAccountRunsOneSessionUntilItLogsOnThenTheOthersStart)
{
    constexpr int kRate = 20000;
    FtpTestServer::Options options;
    options.uploadBytesPerSecond = kRate;
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    QTemporaryDir local;
    ftp::SessionQueue queue;
    std::vector<std::shared_ptr<FTPSessionClass>> sessions;
    for (int i = 0; i < ftp::SessionQueue::kPerServer; ++i) {
        const QString name = QStringLiteral("cal%1.ics").arg(i);
        writeFile(local.filePath(name), randomBytes(kRate * 2, quint32(i)));
        auto s = makeFtpSession(server.port());
        s->SetLocalDirectoryPathName(local.path() + QLatin1Char('/'));
        s->AddFileName(name);
        sessions.push_back(s);
        queue.Start(s, &FTPSessionClass::StartPutFile);
    }
    EXPECT_EQ(queue.Running(), 1);
    ASSERT_TRUE(waitUntil([&] { return queue.Running() == ftp::SessionQueue::kPerServer; }));
    EXPECT_TRUE(sessions.front()->LoggedOn());
    EXPECT_EQ(recorderOf(*sessions.front()).ends(), 0);
    ASSERT_TRUE(waitUntil([&] { return queue.Running() == 0; }, 30000));
    for (const auto& s : sessions)
        EXPECT_EQ(recorderOf(*s).successes, QStringList{QStringLiteral("File Transfer Complete.")});
}
