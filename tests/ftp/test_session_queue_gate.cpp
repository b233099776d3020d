// Sessions handed to a SessionQueue with a start gate (the remote file's lock in the programs), against a real
// pyftpdlib server whose limit per server the queue sets to one session: the gate is asked when a session's turn to
// start has come. A shut gate takes no place, so a later session starts meanwhile, and its session is asked again as
// soon as its turn comes, ahead of the later sessions to its server; what the gate gives is held while the session
// runs. A gate that sends its session away answers for it, and that session never reaches the server. A shut gate of
// the session that would start first (one the server refused) lets the next open session to its server start.
#include "tests/ftp/queued_uploads.h"

#include <gtest/gtest.h>

using namespace testsupport;
using ftp::StartGate;

namespace {

// The names of the files stored, in the order of their STOR commands.
QStringList storeOrder(const FtpTestServer& server)
{
    QStringList names;
    for (const QString& line : server.transcript())
        if (line.startsWith(QStringLiteral("STOR ")))
            names << line.mid(5);
    return names;
}

class SessionQueueGate : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString(); }

    Account account() const { return {server.user(), server.password(), QString()}; }

    FtpTestServer server;
    QueuedUploads run{server, 1};
};

} // namespace

// Fault: a session waiting for its gate either held the one place (nothing else ran) or, once its gate opened, let
// a later session to its server start first.
TEST_F(SessionQueueGate, AShutGateTakesNoPlaceAndItsSessionStartsAheadOfLaterOnesOnceOpen)
{
    auto a = run.add(account(), QStringLiteral("a.ics"), "first handed over");
    auto b = run.add(account(), QStringLiteral("b.ics"), "second");
    auto c = run.add(account(), QStringLiteral("c.ics"), "third");
    bool open = false;
    int tries = 0;
    std::weak_ptr<void> held;
    StartGate gate;
    gate.Try = [&](FTPSessionClass&) -> StartGate::Verdict {
        ++tries;
        if (!open)
            return {StartGate::Answer::Shut, nullptr};
        auto given = std::make_shared<int>(0);
        held = given;
        return {StartGate::Answer::Open, given};
    };
    bool heldWhileRunning = false;
    recorderOf(*a).onSuccess = [&](const QString&) { heldWhileRunning = !held.expired(); };

    run.queue.Start(a, &FTPSessionClass::StartPutFile, gate);
    run.queue.Start(b, &FTPSessionClass::StartPutFile);
    run.queue.Start(c, &FTPSessionClass::StartPutFile);
    EXPECT_EQ(run.queue.Running(), 1); // b, while a's gate is shut
    EXPECT_EQ(tries, 2);               // asked on its hand-over and again when b's turn came
    open = true;
    ASSERT_TRUE(run.finish());

    EXPECT_EQ(storeOrder(server), (QStringList{"b.ics", "a.ics", "c.ics"}));
    EXPECT_EQ(recorderOf(*a).successes, QStringList{"File Transfer Complete."});
    EXPECT_EQ(readFile(server.root() + "/a.ics"), "first handed over");
    EXPECT_TRUE(heldWhileRunning);
    EXPECT_TRUE(held.expired());
}

// The gate sends its session away: the queue answers nothing for it and starts the next session; the gate's own
// answer comes once the queue is in order, so it may hand over a further session from there.
TEST_F(SessionQueueGate, ASessionItsGateSendsAwayNeverReachesTheServerAndTheGateAnswersForIt)
{
    auto a = run.add(account(), QStringLiteral("a.ics"), "never sent");
    auto b = run.add(account(), QStringLiteral("b.ics"), "second");
    auto c = run.add(account(), QStringLiteral("c.ics"), "handed over by the answer");
    StartGate gate;
    gate.Try = [](FTPSessionClass&) -> StartGate::Verdict { return {StartGate::Answer::Leave, nullptr}; };
    gate.Left = [&](FTPSessionClass& session) {
        session.FTPStatusInstance->Error_FTP(QStringLiteral("sent away"));
        run.queue.Start(c, &FTPSessionClass::StartPutFile);
    };

    run.queue.Start(a, &FTPSessionClass::StartPutFile, gate);
    run.queue.Start(b, &FTPSessionClass::StartPutFile);
    ASSERT_TRUE(run.finish());

    EXPECT_EQ(recorderOf(*a).errors, QStringList{"sent away"});
    EXPECT_EQ(recorderOf(*a).successes, QStringList());
    EXPECT_EQ(storeOrder(server), (QStringList{"c.ics", "b.ics"}));
    EXPECT_FALSE(QFile::exists(server.root() + "/a.ics"));
}

// Fault: a session refused right after another ended (a server that frees a place 0.6 s after its session, one
// session at a time) becomes the one that starts first; when its gate then stayed shut, every other session to its
// server waited for it. Now the next open session starts meanwhile, and the shut one is asked again first: the later
// sessions end before its gate opens, and it starts once it does.
TEST(SessionQueueGateRefused, AShutGateOfTheRefusedSessionHoldsBackNoOther)
{
    FtpTestServer::Options options;
    options.maxSessionsPerClient = 1;
    options.placeReleaseDelay = 0.6;
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const Account account{server.user(), server.password(), QString()};
    QueuedUploads run(server, 1);
    std::vector<std::shared_ptr<FTPSessionClass>> s;
    for (int i = 0; i < 4; ++i)
        s.push_back(run.add(account, QStringLiteral("s%1.ics").arg(i), QByteArray("session ") + QByteArray::number(i)));
    // s1's gate lets it through once (it is refused: s0's place is not free yet), then stays shut until opened.
    bool open = false;
    int asked = 0;
    StartGate gate;
    gate.Try = [&](FTPSessionClass&) -> StartGate::Verdict {
        ++asked;
        return {asked == 1 || open ? StartGate::Answer::Open : StartGate::Answer::Shut, nullptr};
    };
    run.queue.Start(s[0], &FTPSessionClass::StartPutFile);
    run.queue.Start(s[1], &FTPSessionClass::StartPutFile, gate);
    run.queue.Start(s[2], &FTPSessionClass::StartPutFile);
    run.queue.Start(s[3], &FTPSessionClass::StartPutFile);
    const bool laterOnesEnded =
        waitUntil([&] { return recorderOf(*s[2]).ends() > 0 && recorderOf(*s[3]).ends() > 0; }, 15000);
    open = true;
    ASSERT_TRUE(run.finish());

    EXPECT_TRUE(laterOnesEnded);
    EXPECT_GT(asked, 2);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorderOf(*s[size_t(i)]).successes, QStringList{"File Transfer Complete."})
            << recorderOf(*s[size_t(i)]).errors.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(storeOrder(server).last(), QStringLiteral("s1.ics"));
    EXPECT_EQ(readFile(server.root() + "/s1.ics"), "session 1");
}
