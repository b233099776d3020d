// The session queue's gap between a session's end and the start that takes its place, against a real pyftpdlib
// server that allows one or two sessions per client and counts a session out a chosen lag after its close (as a
// forking server does once the session's process has ended): a start refused into a place just left doubles the gap
// from 2 ms, starts that go through halve it down to none, and such a refusal never lowers the server's limit. The
// queue's own record of each try (SessionQueue::SetTryObserver) shows what it decided; the tests assert those
// decisions, not the time they took.
#include "tests/ftp/queued_uploads.h"
#include "tests/ftp/try_records.h"

#include <QDir>
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

using TryRecord = ftp::SessionQueue::TryRecord;

// Uploads of one or two accounts in turn, at most `perAccount` at once each, to a server that allows `limit`
// sessions per client and frees a place `lag` seconds after its session ended; with the queue's record of every try.
class LaggingServerRun
{
public:
    LaggingServerRun(int limit, double lag, int perAccount = ftp::SessionQueue::kPerServer,
                     bool refuseOnceAfterEnd = false)
    {
        FtpTestServer::Options options;
        options.maxSessionsPerClient = limit;
        options.placeReleaseDelay = lag;
        options.refuseOnceAfterEnd = refuseOnceAfterEnd;
        options.authFailedDelay = 0;
        options.moreUsers = {{QStringLiteral("other"), QStringLiteral("secret2")}};
        m_server = std::make_unique<FtpTestServer>(options);
        m_uploads = std::make_unique<QueuedUploads>(*m_server, perAccount);
        m_uploads->queue.SetTryObserver([this](const TryRecord& r) { tries.push_back(r); });
    }

    bool serverRunning() const { return m_server->isRunning(); }

    void upload(int count, int accounts = 2)
    {
        const Account each[] = {{m_server->user(), m_server->password(), QString()},
                                {QStringLiteral("other"), QStringLiteral("secret2"), QStringLiteral("/b")}};
        QDir().mkpath(m_server->root() + QStringLiteral("/b"));
        for (int i = 0; i < count; ++i)
            m_uploads->add(each[i % accounts], QStringLiteral("cal%1.ics").arg(i), randomBytes(2000 + i, quint32(i)));
        m_uploads->startAll();
    }

    bool finish() { return m_uploads->finish(120000); }

    const std::vector<std::shared_ptr<FTPSessionClass>>& sessions() const { return m_uploads->sessions(); }

    // Every upload reported one success, and its file is on the server.
    void expectEveryUploadArrived(int accounts = 2) const
    {
        for (size_t i = 0; i < sessions().size(); ++i) {
            SCOPED_TRACE(i);
            const RecordingStatus& r = recorderOf(*sessions()[i]);
            expectUploaded(r);
            EXPECT_EQ(r.statuses.count(QStringLiteral("Start Put File Sequence")), 1);
            const QString folder = i % size_t(accounts) == 0 ? QString() : QStringLiteral("/b");
            EXPECT_EQ(readFile(m_server->root() + folder + QStringLiteral("/cal%1.ics").arg(i)),
                      randomBytes(2000 + qint64(i), quint32(i)));
        }
    }

    // The tries of `session`, in order.
    std::vector<TryRecord> triesOf(const std::shared_ptr<FTPSessionClass>& session) const
    {
        std::vector<TryRecord> out;
        for (const TryRecord& r : tries)
            if (r.session == session.get())
                out.push_back(r);
        return out;
    }

    std::vector<TryRecord> tries;

private:
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<QueuedUploads> m_uploads;
};

struct ForkingServer
{
    const char* name;
    int limit;     // sessions it takes from one client
    double lagMs;  // how long after its close a session still counts
    int mostLate;  // refused starts into a freed place that the 100 uploads may cost
};
// (At two places both starts after a pair of ends are refused in each round, and only the one that waited the whole
// gap doubles it: from 2 ms to the 32 ms that a 20 ms lag needs, six rounds of two.)

void PrintTo(const ForkingServer& c, std::ostream* os)
{
    *os << c.name;
}

class AForkingServer : public ::testing::TestWithParam<ForkingServer>
{
};

} // namespace

// Fault: a server that counts a session out a millisecond or so after its close (as a forking server does when the
// session's process ends) refused the start that came at once after an end; the queue then paused 0.25 s to 1 s,
// so a pass took 6 to 11 times the server's own pace, and at two places the refusal, seen while the other session
// ran, lowered the limit to one for the run. Now such a refusal doubles a gap from 2 ms, which 8 starts in a row
// (then 16, 32 ...) halve again, and never touches the limit: 100 uploads cost a few refused starts.
TEST_P(AForkingServer, CostsAFewRefusedStartsPerHundredAndKeepsItsLimit)
{
    constexpr int kUploads = 100;
    // The gap stays below the shortest pause the queue used to take after such a refusal. (The test server's loop
    // counts a session out later than asked when the machine is busy, so the gap may grow a step or two more.)
    constexpr int kShortestOldPauseMs = 250;
    const ForkingServer& c = GetParam();
    LaggingServerRun run(c.limit, c.lagMs / 1000.0);
    ASSERT_TRUE(run.serverRunning());
    run.upload(kUploads);
    ASSERT_TRUE(run.finish());
    run.expectEveryUploadArrived();

    const std::string all = describe(run.tries);
    EXPECT_LE(refusedFor(run.tries, ftp::queuepolicy::Cause::PlaceFreedLate), c.mostLate) << all;
    EXPECT_EQ(refusedFor(run.tries, ftp::queuepolicy::Cause::ServerRefuses), 0) << all;
    // A refusal into a place just left never moves the limit (the first burst's refusals set it).
    int limit = INT_MAX;
    for (const TryRecord& r : run.tries) {
        if (r.refused && r.cause == ftp::queuepolicy::Cause::PlaceFreedLate) {
            EXPECT_EQ(r.limitAfter, limit) << all;
        }
        EXPECT_LT(r.gapAfterMs, kShortestOldPauseMs) << all;
        limit = r.limitAfter;
    }
    EXPECT_LE(limit, c.limit) << all;
}

INSTANTIATE_TEST_SUITE_P(Gaps, AForkingServer,
                         ::testing::Values(ForkingServer{"OnePlaceOneMsLate", 1, 1, 8},
                                           ForkingServer{"OnePlaceTwentyMsLate", 1, 20, 10},
                                           ForkingServer{"TwoPlacesOneMsLate", 2, 1, 8},
                                           ForkingServer{"TwoPlacesTwentyMsLate", 2, 20, 14}),
                         [](const ::testing::TestParamInfo<ForkingServer>& info) {
                             return std::string(info.param.name);
                         });

// A server that frees places at once gets no gap: the first sessions it refused for its limit lower the limit, and
// then every start goes through. (On a loaded machine the server's own loop may still take a start before the close
// of the session that ended, and refuse it: only such a refusal into a freed place earns a gap.)
TEST(SessionQueueGaps, AServerThatFreesPlacesAtOnceGetsNoGap)
{
    for (const int limit : {1, 2}) {
        SCOPED_TRACE(limit);
        LaggingServerRun run(limit, 0);
        ASSERT_TRUE(run.serverRunning());
        run.upload(24);
        ASSERT_TRUE(run.finish());
        run.expectEveryUploadArrived();
        bool late = false;
        for (const TryRecord& r : run.tries) {
            late = late || (r.refused && r.cause == ftp::queuepolicy::Cause::PlaceFreedLate);
            if (!late) {
                EXPECT_FALSE(r.heldForGap) << describe(run.tries);
                EXPECT_EQ(r.gapAfterMs, 0) << describe(run.tries);
            }
        }
        EXPECT_GT(refusedFor(run.tries, ftp::queuepolicy::Cause::OwnSessionsFill), 0)
            << "the server's limit was never reached";
    }
}

// Fault: once a server had refused one start right after a session end, every later start after an end waited for
// as long as the queue held sessions to it, although the server freed each place at once. A one-place server that
// refuses the first start after a session end besides its limit (which the first sessions learn): the gap that
// refusal earns (2 ms) is halved after 8 starts in a row went through and is none after 8 more, so no later start
// waits.
TEST(SessionQueueGaps, OneEarlyRefusalCostsAFewGapsNotOnePerSession)
{
    constexpr int kUploads = 48;
    constexpr int kThroughToNone = 16; // 2 ms, 1 ms, then none
    LaggingServerRun run(1, 0, 2, true);
    ASSERT_TRUE(run.serverRunning());
    run.upload(kUploads, 1);
    ASSERT_TRUE(run.finish());
    run.expectEveryUploadArrived(1);

    const std::string all = describe(run.tries);
    const auto earned = std::find_if(run.tries.begin(), run.tries.end(),
                                     [](const TryRecord& r) { return r.refused && r.gapAfterMs > 0; });
    ASSERT_NE(earned, run.tries.end()) << all;
    EXPECT_EQ(earned->cause, ftp::queuepolicy::Cause::PlaceFreedLate) << all;
    EXPECT_EQ(earned->gapAfterMs, 2) << all;
    int through = 0;
    for (auto r = earned + 1; r != run.tries.end(); ++r) {
        EXPECT_FALSE(r->refused) << all;
        if (through >= kThroughToNone) {
            EXPECT_FALSE(r->heldForGap) << all;
        }
        through += r->refused ? 0 : 1;
        if (through >= kThroughToNone) {
            EXPECT_EQ(r->gapAfterMs, 0) << all;
        }
    }
    EXPECT_GT(through, kThroughToNone + 8) << all;
}
