// A refused try is judged by what held when it started, not by what ended or started while it was on its way: the
// first burst's refusals read together with the first session's end, a user refused at USER beside an account that
// logs on, a connection that nobody took beside sessions that work, and a try that times out while others log on.
// Against a real pyftpdlib server with the forms of refusal each case needs; the queue's own record of each try
// (SessionQueue::SetTryObserver) shows what it decided, and the server's folder what arrived.
#include "tests/ftp/queued_uploads.h"
#include "tests/ftp/try_records.h"

#include <QDir>
#include <algorithm>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

using TryRecord = ftp::SessionQueue::TryRecord;
using Cause = ftp::queuepolicy::Cause;

// Every session of `sessions` reported one success, and the i-th one's file "cal<i>.ics" is on the server with the
// bytes `bytesOf(i)`.
void expectArrived(const std::vector<std::shared_ptr<FTPSessionClass>>& sessions, const QString& root,
                   const std::function<QByteArray(size_t)>& bytesOf)
{
    for (size_t i = 0; i < sessions.size(); ++i) {
        SCOPED_TRACE(i);
        const RecordingStatus& r = recorderOf(*sessions[i]);
        expectUploaded(r);
        EXPECT_EQ(readFile(root + QStringLiteral("/cal%1.ics").arg(i)), bytesOf(i));
    }
}

QByteArray calendarBytes(size_t i)
{
    return randomBytes(20000 + qint64(i), quint32(i));
}

// Uploads `count` calendars of the server's user through one queue, checks that each arrived, and returns the queue's
// record of every try.
std::vector<TryRecord> uploadEach(const FtpTestServer& server, int count)
{
    QueuedUploads run(server);
    std::vector<TryRecord> tries;
    run.queue.SetTryObserver([&](const TryRecord& r) { tries.push_back(r); });
    for (int i = 0; i < count; ++i)
        run.add({server.user(), server.password(), QString()}, QStringLiteral("cal%1.ics").arg(i),
                calendarBytes(size_t(i)));
    run.startAll();
    EXPECT_TRUE(run.finish(120000));
    expectArrived(run.sessions(), server.root(), calendarBytes);
    return tries;
}

} // namespace

// Fault: at a one-place server that answers the first burst's tries only as the running session ends (a loaded
// machine reads them together), a refusal read after that end with none of ours running was taken for a place freed
// late, though its try took no place: the queue then counted one freed place more than the server had, each start
// after an end went at once into a place the server had not counted out yet, and the gap doubled up to a second: one
// upload a second for the rest of the run. The limit was set to 3, then 2, then 1 by the same burst's refusals read
// one after another. A try started beside a running session, which took no place just left, is the server's limit,
// whenever its refusal is read: the limit is 1 from the first refusal on, and no gap grows past a few milliseconds.
TEST(SessionQueueJudgedAtStart, TheFirstBurstReadWithTheFirstEndSetsTheLimitAndNoLateCount)
{
    constexpr int kRounds = 4;
    constexpr int kUploads = 20;
    constexpr int kMostGapMs = 64; // a few doublings from 2 ms, where the old rule grew to 1,000
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        FtpTestServer::Options options;
        options.maxSessionsPerClient = 1;
        options.holdRefusalsUntilQuit = true;
        options.placeReleaseDelay = 0.002;
        FtpTestServer server(options);
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        const std::vector<TryRecord> tries = uploadEach(server, kUploads);

        const std::string all = describe(tries);
        EXPECT_GE(refusedFor(tries, Cause::OwnSessionsFill), 1) << all;
        EXPECT_EQ(refusedFor(tries, Cause::ServerRefuses), 0) << all;
        for (const TryRecord& r : tries) {
            if (r.refused && r.cause == Cause::PlaceFreedLate) {
                EXPECT_TRUE(r.intoFreedPlace) << all;
            }
            if (r.refused && !r.intoFreedPlace) {
                EXPECT_EQ(r.cause, Cause::OwnSessionsFill) << all;
            }
            if (r.limitAfter != INT_MAX) {
                EXPECT_EQ(r.limitAfter, 1) << all;
            }
            EXPECT_LE(r.gapAfterMs, kMostGapMs) << all;
        }
    }
}

// Fault: a user that the server refuses at USER (vsftpd's user list) beside 40 uploads of a good account at a
// server without a limit: each of its refused tries counted its own close as a place freed late, so its next try was
// "into a place just left", the gap doubled to a second and stayed, and the good uploads went one a second; the
// refused user was tried 11 or 12 times, later three. The server's words say the log-on was refused ("530 Permission
// denied."): it fails at its first refusal with that reply (and its waiting sessions with it), the limit stays none,
// and the good account's starts wait for no gap longer than the shortest.
TEST(SessionQueueJudgedAtStart, AUserRefusedAtUserCostsOneTryAndNoPace)
{
    constexpr int kGood = 40;
    constexpr int kDenied = 5;
    const QString denied = QStringLiteral("denied");
    FtpTestServer::Options options;
    options.userReplies = {{denied, QStringLiteral("530 Permission denied.")}};
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();

    QueuedUploads run(server);
    std::vector<TryRecord> tries;
    run.queue.SetTryObserver([&](const TryRecord& r) { tries.push_back(r); });
    std::vector<std::shared_ptr<FTPSessionClass>> goods, refused;
    const auto addGood = [&](int i) {
        goods.push_back(run.add({server.user(), server.password(), QString()}, QStringLiteral("cal%1.ics").arg(i),
                                randomBytes(4000 + i, quint32(i))));
    };
    for (int i = 0; i < kGood / 2; ++i)
        addGood(i);
    for (int i = 0; i < kDenied; ++i)
        refused.push_back(
            run.add({denied, QStringLiteral("any"), QString()}, QStringLiteral("x%1.ics").arg(i), "BEGIN:V\n"));
    for (int i = kGood / 2; i < kGood; ++i)
        addGood(i);
    run.startAll();
    ASSERT_TRUE(run.finish(120000));

    const std::string all = describe(tries);
    EXPECT_EQ(server.transcript().count(QStringLiteral("USER ") + denied), 1) << all;
    expectArrived(goods, server.root(), [](size_t i) { return randomBytes(4000 + qint64(i), quint32(i)); });
    for (const auto& session : refused) {
        const RecordingStatus& r = recorderOf(*session);
        ASSERT_EQ(r.errors.size(), 1) << all;
        EXPECT_TRUE(r.errors.front().startsWith(QStringLiteral("Error: 530 Permission denied.")))
            << r.errors.front().toStdString();
    }
    for (const TryRecord& r : tries) {
        EXPECT_LE(r.gapBeforeMs, 2) << all;
        EXPECT_LE(r.gapAfterMs, 2) << all;
    }
    ASSERT_FALSE(tries.empty());
    EXPECT_EQ(tries.back().limitAfter, INT_MAX) << all;
}

// Fault: a connection that nobody took (a firewall's per-client limit, or a server that stops listening while full)
// was always taken for a server that refuses with none of ours there, also while our sessions ran there: the others
// waited and one retried alone after 1, 2, 4 s, and each log-on began that again. Beside sessions of the run running
// there it is the server's limit, like a 421 (also when it follows an end that the server counted out a moment
// late: then the limit may go down to the one session that ran beside it), and no try waits for a server gone.
TEST(SessionQueueJudgedAtStart, AConnectionNobodyTookBesideWorkingSessionsIsTheLimit)
{
    constexpr int kUploads = 24;
    FtpTestServer::Options options;
    options.maxSessionsPerClient = 2;
    options.closeListenerWhileFull = true;
    options.uploadBytesPerSecond = 200000;
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const std::vector<TryRecord> tries = uploadEach(server, kUploads);

    const std::string all = describe(tries);
    EXPECT_GE(refusedFor(tries, Cause::OwnSessionsFill), 1) << all;
    EXPECT_EQ(refusedFor(tries, Cause::ServerRefuses), 0) << all;
    ASSERT_FALSE(tries.empty());
    EXPECT_GE(tries.back().limitAfter, 1) << all;
    EXPECT_LE(tries.back().limitAfter, 2) << all;
}

// Fault: a try that timed out before its log-on (a greeting that never came) failed every session waiting to that
// server, though other sessions logged on there meanwhile and the server had room. It fails alone now; every other
// upload arrives. Two sessions at a time, each upload's reply a quarter of a second late, so that many still wait
// when it times out.
TEST(SessionQueueJudgedAtStart, ATryTimedOutWhileOthersLoggedOnFailsAlone)
{
    constexpr int kUploads = 16;
    FtpTestServer::Options options;
    options.holdGreetingOf = {2};
    options.storeReplyDelay = 0.25;
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();

    QueuedUploads run(server, 2);
    for (int i = 0; i < kUploads; ++i)
        run.add({server.user(), server.password(), QString()}, QStringLiteral("cal%1.ics").arg(i),
                randomBytes(3000 + i, quint32(i)));
    for (const auto& s : run.sessions())
        s->SetTimeoutSeconds(2);
    run.startAll();
    ASSERT_TRUE(run.finish(120000));

    int failed = 0;
    for (size_t i = 0; i < run.sessions().size(); ++i) {
        SCOPED_TRACE(i);
        const RecordingStatus& r = recorderOf(*run.sessions()[i]);
        EXPECT_EQ(r.ends(), 1);
        if (!r.errors.isEmpty()) {
            EXPECT_TRUE(r.errors.front().contains(QStringLiteral("timed out"))) << r.errors.front().toStdString();
            ++failed;
            continue;
        }
        EXPECT_EQ(readFile(server.root() + QStringLiteral("/cal%1.ics").arg(i)),
                  randomBytes(3000 + qint64(i), quint32(i)));
    }
    EXPECT_EQ(failed, 1);
}
