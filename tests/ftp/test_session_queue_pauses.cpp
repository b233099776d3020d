// The session queue's pauses after a session end, against a real pyftpdlib server that allows one or two sessions
// per client and frees a session's place a chosen lag after the session ended (its process still counted): the
// queue pauses only once the server refused a start right after an end, for the shortest time that lets starts
// through, down to none once the starts go through, and such refusals use none of a session's starts, twice at most.
// The queue's own record of each try (SessionQueue::SetTryObserver) shows what it decided; the tests assert those
// decisions, not the time they took.
#include "tests/ftp/queued_uploads.h"

#include <QDir>
#include <algorithm>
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
            EXPECT_EQ(r.successes, QStringList{QStringLiteral("File Transfer Complete.")})
                << r.errors.join(QLatin1Char('|')).toStdString();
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

std::string describe(const std::vector<TryRecord>& tries)
{
    std::string out;
    for (const TryRecord& r : tries)
        out += std::string(r.refused ? "refused" : "through") + (r.nearEnd ? " near an end" : "") +
               (r.heldForPause ? " after " + std::to_string(r.pauseBeforeMs) + " ms" : "") +
               (r.usedStart ? "" : " (no start used)") + ", pause then " + std::to_string(r.pauseAfterMs) + " ms\n";
    return out;
}

} // namespace

// Fault: once a server had refused a session for its limit, every session end to it was followed by a pause of
// 0.25 s (then 1 s) for as long as the queue held sessions to it, although the server freed each place at once: a toll
// on every upload. A server that frees places at once now gets no pause: the first sessions it refused for its limit
// lower the limit, and then every start goes through. (On a loaded machine the server's own loop may still take a
// start before the close of the session that ended, and refuse it: only such a refusal right after an end earns a
// pause, which the last test here shows going away.)
TEST(SessionQueuePauses, AServerThatFreesPlacesAtOnceGetsNoPause)
{
    for (const int limit : {1, 2}) {
        SCOPED_TRACE(limit);
        LaggingServerRun run(limit, 0);
        ASSERT_TRUE(run.serverRunning());
        run.upload(24);
        ASSERT_TRUE(run.finish());
        run.expectEveryUploadArrived();
        int refused = 0;
        bool refusedRightAfterAnEnd = false;
        for (const TryRecord& r : run.tries) {
            refusedRightAfterAnEnd = refusedRightAfterAnEnd || (r.refused && r.nearEnd);
            if (!refusedRightAfterAnEnd) {
                EXPECT_FALSE(r.heldForPause) << describe(run.tries);
                EXPECT_EQ(r.pauseAfterMs, 0) << describe(run.tries);
            }
            refused += r.refused ? 1 : 0;
        }
        EXPECT_GT(refused, 0) << "the server's limit was never reached";
    }
}

// Fault: with a server that frees a place 0.4 s after a session ended, the pause went from 0.25 s to 1 s and stayed
// there, so each upload cost over a second. The pause now doubles from 0.25 s only on each start that the server
// refused right after a session end, so it stops at 0.5 s, the shortest that lets starts through, and is halved after
// 8 starts in a row went through; those refusals use none of a session's starts, and no start waits longer.
TEST(SessionQueuePauses, ThePauseIsTheShortestThatLetsStartsThrough)
{
    LaggingServerRun run(1, 0.4, 1);
    ASSERT_TRUE(run.serverRunning());
    run.upload(22);
    ASSERT_TRUE(run.finish());
    run.expectEveryUploadArrived();

    const std::string all = describe(run.tries);
    bool halved = false; // a start held for 0.25 s after starts held for 0.5 s
    int longestHeld = 0;
    for (const TryRecord& r : run.tries) {
        if (r.heldForPause) {
            EXPECT_TRUE(r.pauseBeforeMs == 250 || r.pauseBeforeMs == 500) << all;
            halved = halved || (longestHeld == 500 && r.pauseBeforeMs == 250);
            longestHeld = std::max(longestHeld, r.pauseBeforeMs);
        }
        EXPECT_LE(r.pauseAfterMs, 500) << all;
        if (r.refused && r.nearEnd) {
            EXPECT_FALSE(r.usedStart) << all;
        }
    }
    EXPECT_TRUE(halved) << all;
    for (const auto& session : run.sessions()) {
        int uncounted = 0;
        for (const TryRecord& r : run.triesOf(session))
            uncounted += r.usedStart ? 0 : 1;
        EXPECT_LE(uncounted, 2) << all;
    }
}

// Which refusals use a start. A server that never frees the place of the first session, and one session at a time:
// the next session is refused right after that session's end (which counts: it shows the server's limit, now 1),
// then twice more, after pauses of 0.25 s and 0.5 s, at that lowered limit, which use none of its three starts; after
// that every refusal counts (the pause has reached 1 s, and a start 1 s after an end is no longer right after one),
// so it ends after five tries with its own 421, and the one after it with three. Before, the second session ended
// after three tries, having waited 0.25 s and 1 s.
TEST(SessionQueuePauses, RefusalsRightAfterAnEndUseNoStartTwiceAtMostThenEveryOneCounts)
{
    LaggingServerRun run(1, 120, 1);
    ASSERT_TRUE(run.serverRunning());
    run.upload(3, 1);
    ASSERT_TRUE(run.finish());

    const std::string all = describe(run.tries);
    EXPECT_EQ(recorderOf(*run.sessions()[0]).successes, QStringList{QStringLiteral("File Transfer Complete.")});
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RecordingStatus& r = recorderOf(*run.sessions()[i]);
        EXPECT_EQ(r.ends(), 1);
        ASSERT_EQ(r.errors.size(), 1);
        EXPECT_TRUE(r.errors.front().startsWith(QStringLiteral("Error: 421"))) << r.errors.front().toStdString();
    }
    std::vector<bool> usedStarts;
    std::vector<int> pauses;
    for (const TryRecord& r : run.triesOf(run.sessions()[1])) {
        EXPECT_TRUE(r.refused);
        usedStarts.push_back(r.usedStart);
        pauses.push_back(r.pauseAfterMs);
    }
    EXPECT_EQ(usedStarts, (std::vector<bool>{true, false, false, true, true})) << all;
    EXPECT_EQ(pauses, (std::vector<int>{250, 500, 1000, 1000, 1000})) << all;
    usedStarts.clear();
    for (const TryRecord& r : run.triesOf(run.sessions()[2])) {
        EXPECT_TRUE(r.refused);
        EXPECT_TRUE(r.heldForPause);
        EXPECT_EQ(r.pauseBeforeMs, 1000);
        usedStarts.push_back(r.usedStart);
    }
    EXPECT_EQ(usedStarts, (std::vector<bool>{true, true, true})) << all;
}

// Fault: once a server had refused one start right after a session end, every later start after an end waited at
// least 0.25 s for as long as the queue held sessions to it, although the server freed each place at once: at a
// server that serves a session in a few milliseconds, a pass many times its own pace. A server that refuses only the
// first start after a session end (one session at a time here, so that none is refused for its limit): the pause it
// earns is halved after every 8 starts in a row that went through, to none after 24 of them, so that no later start
// waits.
TEST(SessionQueuePauses, OneEarlyRefusalCostsAFewPausesNotOnePerSession)
{
    constexpr int kUploads = 48;
    constexpr int kThroughToNone = 24; // 0.25 s, 0.125 s, 1/16 s, then none
    LaggingServerRun run(2, 0, 1, true);
    ASSERT_TRUE(run.serverRunning());
    run.upload(kUploads, 1);
    ASSERT_TRUE(run.finish());
    run.expectEveryUploadArrived(1);

    const std::string all = describe(run.tries);
    // The try that earned the pause, then the tries as they ended.
    const auto earned = std::find_if(run.tries.begin(), run.tries.end(),
                                     [](const TryRecord& r) { return r.refused && r.pauseAfterMs > 0; });
    ASSERT_NE(earned, run.tries.end()) << all;
    EXPECT_EQ(earned->pauseAfterMs, 250) << all;
    int through = 0;
    for (auto r = earned + 1; r != run.tries.end(); ++r) {
        EXPECT_FALSE(r->refused) << all;
        if (through >= kThroughToNone) {
            EXPECT_FALSE(r->heldForPause) << all;
        }
        through += r->refused ? 0 : 1;
        if (through >= kThroughToNone) {
            EXPECT_EQ(r->pauseAfterMs, 0) << all;
        }
    }
    EXPECT_GT(through, kThroughToNone + 8) << all;
}
