// A SessionQueue against a real pyftpdlib server that allows fewer sessions per client than the queue starts, and
// refuses the others before they log on (with 421 at the greeting, or with 530 at USER or PASS in the words of
// vsftpd, pure-ftpd and proftpd): the refused ones start again once there is room, so every upload of one run
// arrives, and each session answers once, with what its last try gave; a try started again reports nothing. So it
// goes too with a server that allows one session and frees its place only a while after the session ended, and with
// one that limits each user's sessions. A wrong password still fails every session, after one failed log-on, and
// takes the waiting sessions of its account with it, and no session of another account, nor of the same user with
// another password; a session refused at USER in words that say neither while others run waits for a place, and
// refused there again (at most once more into a place just left), it fails with its own reply and takes the waiting
// sessions of its account with it.
#include "tests/ftp/queued_uploads.h"
#include "tests/ftp/try_records.h"

#include <QDir>
#include <algorithm>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

const QString kStarted = QStringLiteral("Start Put File Sequence"); // the status of a try's first step

// What a session reported: exactly one try (its first step's status once), one result, no reply of a refused try.
void expectOneTryReported(const RecordingStatus& r)
{
    EXPECT_EQ(r.statuses.count(kStarted), 1) << r.statuses.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(r.ends(), 1) << r.errors.join(QLatin1Char('|')).toStdString();
}

int linesStartingWith(const QStringList& lines, const QString& start)
{
    int n = 0;
    for (const QString& line : lines)
        n += line.startsWith(start) ? 1 : 0;
    return n;
}

// The user "intruder" was refused at USER: when it first started beside others, once taken for the server's limit (as
// far as the queue can tell) and at most once for a place freed late, then for good; and its session `r` reported
// one try that ended with the refusal at USER.
void expectIntruderRefusedAtLastOnItsOwn(const FtpTestServer& server, const RecordingStatus& r, int leastTries)
{
    const int tries = int(server.transcript().count(QStringLiteral("USER intruder")));
    EXPECT_GE(tries, leastTries);
    EXPECT_LE(tries, 3);
    expectOneTryReported(r);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors.front().startsWith(QStringLiteral("Error: 530"))) << r.errors.front().toStdString();
}

struct LimitCase
{
    const char* name;
    int serverLimit; // sessions the server accepts from this client at once
    int accounts;    // uploads go to this many users in turn, each to a folder of its own
    int uploads;
    double placeReleaseDelay = 0;  // seconds a session's place stays taken after its end
    const char* refusal = nullptr; // the reply to a connection past the limit, when not pyftpdlib's own
    bool resetRefused = false;     // the refused connection is reset after that reply, not closed in order
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ServerAllowsFewerSessions : public ::testing::TestWithParam<LimitCase>
{
};

} // namespace

// Fault: each refused session answered with its 421 at once and freed its place for the next, which was refused
// too, so a run delivered only what the server's first sessions carried. And with a server that frees a session's
// place only a while after the session ended (its process still counted), the session started right after another
// ended was refused with none other running, and that refusal was final: a run delivered a few calendars.
TEST_P(ServerAllowsFewerSessions, EveryUploadArrivesInOneRunAndRefusedTriesReportNothing)
{
    const LimitCase& c = GetParam();
    FtpTestServer::Options options;
    options.maxSessionsPerClient = c.serverLimit;
    options.placeReleaseDelay = c.placeReleaseDelay;
    options.refusal = QString::fromLatin1(c.refusal);
    options.resetRefused = c.resetRefused;
    options.moreUsers = {{QStringLiteral("other"), QStringLiteral("secret2")}};
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const std::vector<Account> accounts = {{server.user(), server.password(), QStringLiteral("/a")},
                                           {QStringLiteral("other"), QStringLiteral("secret2"), QStringLiteral("/b/")}};
    QDir().mkpath(server.root() + QStringLiteral("/a"));
    QDir().mkpath(server.root() + QStringLiteral("/b"));

    QueuedUploads run(server);
    for (int i = 0; i < c.uploads; ++i)
        run.add(accounts[size_t(i % c.accounts)], QStringLiteral("cal%1.ics").arg(i),
                randomBytes(5000 + i, quint32(i)));
    run.startAll();
    ASSERT_TRUE(run.finish(240000));

    for (int i = 0; i < c.uploads; ++i) {
        SCOPED_TRACE(i);
        const RecordingStatus& r = recorderOf(*run.sessions()[size_t(i)]);
        expectOneTryReported(r);
        EXPECT_EQ(r.successes, QStringList{QStringLiteral("File Transfer Complete.")});
        EXPECT_EQ(linesStartingWith(r.responses, QStringLiteral("421")), 0);
        const QString folder = i % c.accounts == 0 ? QStringLiteral("/a/") : QStringLiteral("/b/");
        EXPECT_EQ(readFile(server.root() + folder + QStringLiteral("cal%1.ics").arg(i)),
                  randomBytes(5000 + i, quint32(i)));
    }
    // Refused connections never got as far as USER: each upload logged on once.
    const QStringList transcript = server.transcript();
    int logOns = 0;
    for (int a = 0; a < c.accounts; ++a)
        logOns += transcript.count(QStringLiteral("USER ") + accounts[size_t(a)].user);
    EXPECT_EQ(logOns, c.uploads);
}

INSTANTIATE_TEST_SUITE_P(Limits, ServerAllowsFewerSessions,
                         ::testing::Values(LimitCase{"TwoAllowedOneUser", 2, 1, 8},
                                           LimitCase{"TwoAllowedTwoUsers", 2, 2, 8},
                                           LimitCase{"ThreeAllowedTwoUsers", 3, 2, 9},
                                           LimitCase{"OneAllowedTwoUsers", 1, 2, 6},
                                           LimitCase{"OneAllowedFreedLateRefusedAtTheGreeting", 1, 2, 40, 0.3,
                                                     "421 There are too many connections from your internet address."},
                                           LimitCase{"OneAllowedFreedLateRefusedAndReset", 1, 2, 40, 0.3,
                                                     "421 Too many connections (1) from this IP", true}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// A wrong password: no session logs on, so none is started again for ever. Each fails with its own reason (the
// refused password, or the 421 of a session the server's limit turned away), but for those that the refused password
// fails at once with its reason, without connecting: they report no try.
TEST(SessionQueueRefusals, AWrongPasswordStillFailsEverySession)
{
    FtpTestServer::Options options;
    options.maxSessionsPerClient = 2;
    options.authFailedDelay = 0;
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();

    QueuedUploads run(server);
    for (int i = 0; i < 7; ++i)
        run.add({server.user(), QStringLiteral("wrong"), QString()}, QStringLiteral("cal%1.ics").arg(i), "BEGIN:V\n");
    run.startAll();
    ASSERT_TRUE(run.finish());

    int refusedPasswords = 0;
    for (size_t i = 0; i < run.sessions().size(); ++i) {
        SCOPED_TRACE(i);
        const RecordingStatus& r = recorderOf(*run.sessions()[i]);
        EXPECT_EQ(r.ends(), 1);
        EXPECT_LE(r.statuses.count(kStarted), 1) << r.statuses.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(r.errors.size(), 1);
        EXPECT_TRUE(r.successes.isEmpty());
        const QString& error = r.errors.front();
        EXPECT_TRUE(error.startsWith(QStringLiteral("Error: 530")) || error.startsWith(QStringLiteral("Error: 421")))
            << error.toStdString();
        if (r.statuses.isEmpty()) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("Error: 530"))) << error.toStdString();
        }
        refusedPasswords += error.startsWith(QStringLiteral("Error: 530")) ? 1 : 0;
        EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/cal%1.ics").arg(i)));
    }
    EXPECT_GE(refusedPasswords, 1);
}

// The reply the intruder gets to USER each time, in words that say neither that the server is full nor that the
// log-on is refused: beside others it cannot be told from the server's limit.
const QString kSaysNothing = QStringLiteral("530 Not logged in.");

// Fault: a session refused before its log-on while others to its server ran failed at once. It is started again
// when a place frees, and refused at USER so again (its account never logged on there) it fails with its own result;
// the server keeps each of the others' uploads slow (about four seconds), so that they run while it is refused. It is
// handed over once the others' account has logged on and runs four sessions.
TEST(SessionQueueRefusals, ASessionRefusedAtUserWhileOthersRunWaitsThenFailsWithItsOwnResult)
{
    constexpr int kRate = 20000;
    FtpTestServer::Options options;
    options.authFailedDelay = 0;
    options.uploadBytesPerSecond = kRate;
    options.userReplies = {{QStringLiteral("intruder"), kSaysNothing}};
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();

    QueuedUploads run(server);
    for (int i = 0; i < 5; ++i)
        run.add({server.user(), server.password(), QString()}, QStringLiteral("cal%1.ics").arg(i),
                randomBytes(kRate * 4, quint32(i)));
    auto refused =
        run.add({QStringLiteral("intruder"), QStringLiteral("nope"), QString()}, QStringLiteral("x.ics"), "BEGIN:V\n");
    for (int i = 0; i < 5; ++i)
        run.queue.Start(run.sessions()[size_t(i)], &FTPSessionClass::StartPutFile);
    ASSERT_TRUE(waitUntil([&] { return run.queue.Running() == ftp::SessionQueue::kPerServer; }));
    run.queue.Start(refused, &FTPSessionClass::StartPutFile);
    ASSERT_TRUE(run.finish(90000));

    const RecordingStatus& r = recorderOf(*refused);
    expectIntruderRefusedAtLastOnItsOwn(server, r, 2);
    EXPECT_EQ(linesStartingWith(r.responses, QStringLiteral("530")), 1);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        expectOneTryReported(recorderOf(*run.sessions()[size_t(i)]));
        EXPECT_EQ(readFile(server.root() + QStringLiteral("/cal%1.ics").arg(i)), randomBytes(kRate * 4, quint32(i)));
    }
}

// Fault: once a session had been refused at USER for good, the other waiting sessions of its account each went on to
// try the same refused log-on (hosting servers ban an address for that). They now fail at once, with its reason,
// without connecting. One session at a time per account; the others' uploads are slow and of different lengths, so
// that sessions to the server still run at each refusal. (The intruder's first session starts alone, so its first
// refusal may already be final.)
TEST(SessionQueueRefusals, ASessionRefusedAtUserForGoodFailsTheWaitingSessionsOfItsAccount)
{
    constexpr int kRate = 20000;
    FtpTestServer::Options options;
    options.authFailedDelay = 0;
    options.uploadBytesPerSecond = kRate;
    options.userReplies = {{QStringLiteral("intruder"), kSaysNothing}};
    options.moreUsers = {{QStringLiteral("other"), QStringLiteral("secret2")},
                         {QStringLiteral("third"), QStringLiteral("secret3")}};
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();

    QueuedUploads run(server, 1);
    const Account intruder{QStringLiteral("intruder"), QStringLiteral("nope"), QString()};
    auto refused = run.add(intruder, QStringLiteral("x0.ics"), "BEGIN:V\n");
    const std::vector<Account> accounts = {{server.user(), server.password(), QString()},
                                           {QStringLiteral("other"), QStringLiteral("secret2"), QString()},
                                           {QStringLiteral("third"), QStringLiteral("secret3"), QString()}};
    const int seconds[] = {1, 4, 8}; // each upload's length at the server's rate
    for (int i = 0; i < 3; ++i)
        run.add(accounts[size_t(i)], QStringLiteral("cal%1.ics").arg(i), randomBytes(kRate * seconds[i], quint32(i)));
    const std::vector<std::shared_ptr<FTPSessionClass>> waiting = {
        run.add(intruder, QStringLiteral("x1.ics"), "BEGIN:V\n"),
        run.add(intruder, QStringLiteral("x2.ics"), "BEGIN:V\n")};
    run.startAll();
    ASSERT_TRUE(run.finish(90000));

    const RecordingStatus& r = recorderOf(*refused);
    expectIntruderRefusedAtLastOnItsOwn(server, r, 1);
    for (const auto& session : waiting) {
        const RecordingStatus& w = recorderOf(*session);
        EXPECT_EQ(w.errors, r.errors);
        EXPECT_TRUE(w.successes.isEmpty());
        EXPECT_TRUE(w.statuses.isEmpty()) << w.statuses.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(w.responses.isEmpty()) << w.responses.join(QLatin1Char('|')).toStdString();
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectOneTryReported(recorderOf(*run.sessions()[size_t(i + 1)]));
        EXPECT_EQ(readFile(server.root() + QStringLiteral("/cal%1.ics").arg(i)),
                  randomBytes(kRate * seconds[i], quint32(i)));
    }
}

// A password refused when no other session to the server runs fails at once, though a session of another user
// logged on before: only a log-on of the same user shows that the server would take it. One session at a time.
TEST(SessionQueueRefusals, APasswordRefusedWhenNoneRunsFailsAtOnceThoughAnotherUserLoggedOn)
{
    FtpTestServer::Options options;
    options.authFailedDelay = 0;
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();

    QueuedUploads run(server, 1, 1);
    const Account user{server.user(), server.password(), QString()};
    run.add(user, QStringLiteral("cal0.ics"), "BEGIN:V\n");
    auto refused =
        run.add({QStringLiteral("intruder"), QStringLiteral("nope"), QString()}, QStringLiteral("x.ics"), "BEGIN:V\n");
    run.add(user, QStringLiteral("cal1.ics"), "BEGIN:V\n");
    run.startAll();
    ASSERT_TRUE(run.finish());

    EXPECT_EQ(server.transcript().count(QStringLiteral("USER intruder")), 1);
    const RecordingStatus& r = recorderOf(*refused);
    expectOneTryReported(r);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors.front().startsWith(QStringLiteral("Error: 530"))) << r.errors.front().toStdString();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(readFile(server.root() + QStringLiteral("/cal%1.ics").arg(i)), "BEGIN:V\n");
}

namespace {

// In which order the uploads of the account with a wrong password and of the good one are handed over.
enum class Order { BadFirst, GoodFirst, Alternating };

// Where a server answers a session past its limit: as its greeting, to its USER, or to its PASS after a 331 (the
// sessions counted as each connected, or, as proftpd counts them, at that PASS).
enum class Answered { AtGreeting, AtUser, AtPass, AtPassCountedThen };

struct OneSessionServer
{
    const char* name;
    const char* refusal; // the server's answer to a session past its limit
    Answered answered;
    Order order;
    const char* logOnRefused = nullptr; // what follows "530 " when it refuses a password, if not pyftpdlib's words
};

void PrintTo(const OneSessionServer& c, std::ostream* os)
{
    *os << c.name;
}

class AWrongPasswordAtAOneSessionServer : public ::testing::TestWithParam<OneSessionServer>
{
};

// Each server's own words.
const char* const kLimitAtGreeting = "421 Too many connections (1) from this IP"; // pure-ftpd
const char* const kVsftpdLimit = "421 There are too many connections from your internet address.";
const char* const kLimitAtUserLine =
    "530 Sorry, the maximum number of clients (1) from your host are already connected."; // proftpd's
const char* const kProftpdMaxClients = "530 Sorry, the maximum number of allowed clients (1) are already connected.";
const char* const kLoginIncorrect = "Login incorrect."; // vsftpd, proftpd
const char* const kPureFtpdLoginFailed = "Login authentication failed";

// A server that allows one session per client and counts a session out a millisecond after its close, as a forking
// server does, with the form of refusal of `c` and a further user "bad" (password "right").
FtpTestServer::Options oneSessionServer(const OneSessionServer& c)
{
    FtpTestServer::Options options;
    options.maxSessionsPerClient = 1;
    options.placeReleaseDelay = 0.001;
    options.refusal = QString::fromLatin1(c.refusal);
    options.refuseAtUser = c.answered == Answered::AtUser;
    options.refuseAtPass = c.answered == Answered::AtPass;
    options.countAtPass = c.answered == Answered::AtPassCountedThen;
    options.authFailedDelay = 0;
    options.authFailedText = QString::fromLatin1(c.logOnRefused);
    options.moreUsers = {{QStringLiteral("bad"), QStringLiteral("right")}};
    return options;
}

// Hands over `perAccount` uploads of each of two accounts in the order `order` gives, `first`'s before `second`'s
// where it gives one first.
void handOver(Order order, int perAccount, const std::function<void(int)>& first,
              const std::function<void(int)>& second)
{
    for (int i = 0; i < perAccount; ++i) {
        if (order == Order::GoodFirst || order == Order::Alternating)
            first(i);
        if (order != Order::GoodFirst)
            second(i);
    }
    for (int i = 0; i < perAccount; ++i) {
        if (order == Order::BadFirst)
            first(i);
        if (order == Order::GoodFirst)
            second(i);
    }
}

} // namespace

// Fault: at a server that allows one session per client (and counts a session out a millisecond after its close, as
// a forking server does) 1 or 2 of 10 good uploads failed with the server's 421 when another account's password was
// wrong, and none arrived where the server answers its limit with 530 at USER: the bad account never logged on, and
// a server where none had logged on failed the good account's waiting sessions too. Later a wrong password cost two
// or three failed log-ons beside the good account (taken for a place freed late, then for the limit), each holding
// the server's only place for its failure delay. A refusal in words that say the server is full is its limit, one
// that says the log-on was refused fails that account at once: only the account whose password was refused fails,
// after one failed log-on, whatever order the uploads were handed over in and in each server's words.
TEST_P(AWrongPasswordAtAOneSessionServer, IsRefusedOnceAndFailsNoOtherAccountsUpload)
{
    constexpr int kPerAccount = 10;
    const OneSessionServer& c = GetParam();
    FtpTestServer server(oneSessionServer(c));
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    QDir().mkpath(server.root() + QStringLiteral("/a"));
    const Account good{server.user(), server.password(), QStringLiteral("/a")};
    const Account bad{QStringLiteral("bad"), QStringLiteral("wrong"), QString()};

    QueuedUploads run(server);
    std::vector<std::shared_ptr<FTPSessionClass>> goods, bads;
    const auto addGood = [&](int i) {
        goods.push_back(run.add(good, QStringLiteral("cal%1.ics").arg(i), randomBytes(3000 + i, quint32(i))));
    };
    const auto addBad = [&](int i) { bads.push_back(run.add(bad, QStringLiteral("x%1.ics").arg(i), "BEGIN:V\n")); };
    handOver(c.order, kPerAccount, addGood, addBad);
    run.startAll();
    ASSERT_TRUE(run.finish(120000));

    EXPECT_EQ(server.failedLogOns(), QStringList{QStringLiteral("bad")});
    QString reason;
    int triesReported = 0;
    for (size_t i = 0; i < bads.size(); ++i) {
        SCOPED_TRACE(i);
        const RecordingStatus& r = recorderOf(*bads[i]);
        EXPECT_EQ(r.ends(), 1);
        EXPECT_TRUE(r.successes.isEmpty());
        ASSERT_EQ(r.errors.size(), 1);
        // Refused at PASS for its password.
        EXPECT_TRUE(r.errors.front().startsWith(QStringLiteral("Error: 530 ") +
                                                QString::fromLatin1(c.logOnRefused ? c.logOnRefused : "Auth")))
            << r.errors.front().toStdString();
        if (reason.isEmpty())
            reason = r.errors.front();
        EXPECT_EQ(r.errors.front(), reason);
        triesReported += r.statuses.count(kStarted);
    }
    EXPECT_EQ(triesReported, 1);
    for (int i = 0; i < kPerAccount; ++i) {
        SCOPED_TRACE(i);
        const RecordingStatus& r = recorderOf(*goods[size_t(i)]);
        expectOneTryReported(r);
        expectUploaded(r);
        EXPECT_EQ(readFile(server.root() + QStringLiteral("/a/cal%1.ics").arg(i)), randomBytes(3000 + i, quint32(i)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, AWrongPasswordAtAOneSessionServer,
    ::testing::Values(
        OneSessionServer{"LimitAtTheGreetingBadFirst", kLimitAtGreeting, Answered::AtGreeting, Order::BadFirst,
                         kPureFtpdLoginFailed},
        OneSessionServer{"LimitAtTheGreetingGoodFirst", kLimitAtGreeting, Answered::AtGreeting, Order::GoodFirst,
                         kPureFtpdLoginFailed},
        OneSessionServer{"LimitAtTheGreetingAlternating", kLimitAtGreeting, Answered::AtGreeting, Order::Alternating},
        OneSessionServer{"VsftpdLimitBadFirst", kVsftpdLimit, Answered::AtGreeting, Order::BadFirst, kLoginIncorrect},
        OneSessionServer{"VsftpdLimitGoodFirst", kVsftpdLimit, Answered::AtGreeting, Order::GoodFirst,
                         kLoginIncorrect},
        OneSessionServer{"LimitAtUserBadFirst", kLimitAtUserLine, Answered::AtUser, Order::BadFirst},
        OneSessionServer{"LimitAtUserGoodFirst", kLimitAtUserLine, Answered::AtUser, Order::GoodFirst},
        OneSessionServer{"LimitAtUserAlternating", kLimitAtUserLine, Answered::AtUser, Order::Alternating},
        OneSessionServer{"LimitAtPassBadFirst", kLimitAtUserLine, Answered::AtPass, Order::BadFirst},
        OneSessionServer{"LimitAtPassGoodFirst", kLimitAtUserLine, Answered::AtPass, Order::GoodFirst},
        OneSessionServer{"LimitAtPassAlternating", kLimitAtUserLine, Answered::AtPass, Order::Alternating},
        OneSessionServer{"ProftpdBadFirst", kLimitAtUserLine, Answered::AtPassCountedThen, Order::BadFirst,
                         kLoginIncorrect},
        OneSessionServer{"ProftpdGoodFirst", kLimitAtUserLine, Answered::AtPassCountedThen, Order::GoodFirst,
                         kLoginIncorrect},
        OneSessionServer{"ProftpdAlternating", kLimitAtUserLine, Answered::AtPassCountedThen, Order::Alternating,
                         kLoginIncorrect}),
    [](const ::testing::TestParamInfo<OneSessionServer>& info) { return std::string(info.param.name); });

namespace {

class TwoGoodAccountsAtAOneSessionServer : public ::testing::TestWithParam<OneSessionServer>
{
};

} // namespace

// Fault: a server that answers its limit at PASS (proftpd: "530 Sorry, the maximum number of clients (1) from your
// host are already connected.", after a 331 to USER) failed every upload of one of two good accounts, in every order,
// and sometimes those of both: a 5xx answer to PASS of an account not yet logged on there was taken for a wrong
// password. Beside another of the run's sessions it is read as such an answer to USER is, as the limit once per
// session: every upload of both accounts arrives, in every order and with every form of refusal.
TEST_P(TwoGoodAccountsAtAOneSessionServer, BothDeliverEveryUpload)
{
    constexpr int kPerAccount = 6;
    const OneSessionServer& c = GetParam();
    FtpTestServer server(oneSessionServer(c));
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    QDir().mkpath(server.root() + QStringLiteral("/a"));
    QDir().mkpath(server.root() + QStringLiteral("/b"));
    const Account first{server.user(), server.password(), QStringLiteral("/a")};
    const Account second{QStringLiteral("bad"), QStringLiteral("right"), QStringLiteral("/b")};

    QueuedUploads run(server);
    struct Upload
    {
        std::shared_ptr<FTPSessionClass> session;
        QString path;
        QByteArray bytes;
    };
    std::vector<Upload> uploads;
    const auto add = [&](const Account& account, const QString& folder, int i) {
        const QString name = QStringLiteral("cal%1.ics").arg(i);
        const QByteArray bytes = randomBytes(3000 + i, quint32(i));
        uploads.push_back({run.add(account, name, bytes), folder + name, bytes});
    };
    handOver(
        c.order, kPerAccount, [&](int i) { add(first, QStringLiteral("/a/"), i); },
        [&](int i) { add(second, QStringLiteral("/b/"), i); });
    run.startAll();
    ASSERT_TRUE(run.finish(120000));

    for (const Upload& u : uploads) {
        SCOPED_TRACE(u.path.toStdString());
        const RecordingStatus& r = recorderOf(*u.session);
        expectOneTryReported(r);
        expectUploaded(r);
        EXPECT_EQ(readFile(server.root() + u.path), u.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, TwoGoodAccountsAtAOneSessionServer,
    ::testing::Values(
        OneSessionServer{"LimitAtPassFirstFirst", kLimitAtUserLine, Answered::AtPass, Order::BadFirst},
        OneSessionServer{"LimitAtPassSecondFirst", kLimitAtUserLine, Answered::AtPass, Order::GoodFirst},
        OneSessionServer{"LimitAtPassAlternating", kLimitAtUserLine, Answered::AtPass, Order::Alternating},
        OneSessionServer{"ProftpdFirstFirst", kLimitAtUserLine, Answered::AtPassCountedThen, Order::BadFirst},
        OneSessionServer{"ProftpdSecondFirst", kLimitAtUserLine, Answered::AtPassCountedThen, Order::GoodFirst},
        OneSessionServer{"ProftpdAlternating", kLimitAtUserLine, Answered::AtPassCountedThen, Order::Alternating},
        OneSessionServer{"ProftpdMaxClientsAlternating", kProftpdMaxClients, Answered::AtPassCountedThen,
                         Order::Alternating},
        OneSessionServer{"LimitAtUserAlternating", kLimitAtUserLine, Answered::AtUser, Order::Alternating},
        OneSessionServer{"LimitAtTheGreetingAlternating", kLimitAtGreeting, Answered::AtGreeting, Order::Alternating}),
    [](const ::testing::TestParamInfo<OneSessionServer>& info) { return std::string(info.param.name); });

// Fault: the queue told accounts apart by server and user only, so two configurations with the same user and
// different passwords were one account: the wrong password's refusal failed all 20 uploads after one connection,
// the right password's too. An account is its password too: only the wrong one's uploads fail.
TEST(SessionQueueRefusals, OneUserWithTwoPasswordsIsTwoAccounts)
{
    constexpr int kEach = 10;
    FtpTestServer::Options options;
    options.authFailedDelay = 0;
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const Account wrong{server.user(), QStringLiteral("wrong"), QString()};
    const Account right{server.user(), server.password(), QString()};

    QueuedUploads run(server);
    for (int i = 0; i < kEach * 2; ++i)
        run.add(i % 2 == 0 ? wrong : right, QStringLiteral("cal%1.ics").arg(i), randomBytes(2000 + i, quint32(i)));
    run.startAll();
    ASSERT_TRUE(run.finish());

    EXPECT_EQ(server.transcript().count(QStringLiteral("PASS wrong")), 1);
    for (int i = 0; i < kEach * 2; ++i) {
        SCOPED_TRACE(i);
        const RecordingStatus& r = recorderOf(*run.sessions()[size_t(i)]);
        const QString file = server.root() + QStringLiteral("/cal%1.ics").arg(i);
        if (i % 2 == 0) {
            ASSERT_EQ(r.errors.size(), 1);
            EXPECT_TRUE(r.errors.front().startsWith(QStringLiteral("Error: 530"))) << r.errors.front().toStdString();
            EXPECT_FALSE(QFile::exists(file));
        } else {
            expectUploaded(r);
            EXPECT_EQ(readFile(file), randomBytes(2000 + i, quint32(i)));
        }
    }
}

namespace {

class AWrongPasswordAtAServerWithoutLimit : public ::testing::TestWithParam<bool>
{
};

} // namespace

// Fault: an account's sessions started four at a time, so a wrong password was refused on each of them (4 failed
// log-ons per pass, with or without another account's sessions beside them): each saw the others of its account
// still running and waited, and only the last failed them. Until a session of an account has logged on to the server,
// the account runs one session there; so its password is refused once when it is alone there, and the others fail at
// once with that reason. Beside another account's sessions too, since the server's words say that the log-on was
// refused ("530 Authentication failed."). The other account (when there) loses nothing.
TEST_P(AWrongPasswordAtAServerWithoutLimit, IsRefusedOncePerRun)
{
    constexpr int kPerAccount = 5;
    const bool beside = GetParam();
    FtpTestServer::Options options;
    options.authFailedDelay = 0;
    options.moreUsers = {{QStringLiteral("bad"), QStringLiteral("right")}};
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    QDir().mkpath(server.root() + QStringLiteral("/b"));
    const Account bad{QStringLiteral("bad"), QStringLiteral("wrong"), QStringLiteral("/b")};
    const Account good{server.user(), server.password(), QString()};

    QueuedUploads run(server);
    std::vector<std::shared_ptr<FTPSessionClass>> refused;
    for (int i = 0; i < kPerAccount; ++i) {
        if (beside)
            run.add(good, QStringLiteral("cal%1.ics").arg(i), randomBytes(3000 + i, quint32(i)));
        refused.push_back(run.add(bad, QStringLiteral("x%1.ics").arg(i), "BEGIN:V\n"));
    }
    run.startAll();
    ASSERT_TRUE(run.finish());

    EXPECT_EQ(server.transcript().count(QStringLiteral("PASS wrong")), 1);
    for (const auto& session : refused) {
        const RecordingStatus& r = recorderOf(*session);
        EXPECT_TRUE(r.successes.isEmpty());
        ASSERT_EQ(r.errors.size(), 1);
        EXPECT_TRUE(r.errors.front().startsWith(QStringLiteral("Error: 530"))) << r.errors.front().toStdString();
    }
    for (int i = 0; beside && i < kPerAccount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readFile(server.root() + QStringLiteral("/cal%1.ics").arg(i)), randomBytes(3000 + i, quint32(i)));
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, AWrongPasswordAtAServerWithoutLimit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "BesideAnotherAccount" : "Alone");
                         });

// Fault: a server that limits each user's sessions (proftpd's MaxClientsPerUser, "530 Sorry, the maximum number of
// clients (1) for this user are already connected.", at PASS) had that refusal taken for the server's limit: the
// queue then ran one session at a time for both accounts, each waiting for the other's. A limit in words that name
// the user is that account's: the server's limit stays unknown, the two accounts' sessions run side by side, and
// every upload arrives, each reporting one try.
TEST(SessionQueueRefusals, AUsersOwnLimitBoundsThatAccountOnly)
{
    constexpr int kPerAccount = 10;
    FtpTestServer::Options options;
    options.maxSessionsPerUser = 1;
    options.authFailedDelay = 0;
    options.moreUsers = {{QStringLiteral("other"), QStringLiteral("secret2")}};
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    QDir().mkpath(server.root() + QStringLiteral("/b"));
    const std::vector<Account> accounts = {{server.user(), server.password(), QString()},
                                           {QStringLiteral("other"), QStringLiteral("secret2"), QStringLiteral("/b")}};

    QueuedUploads run(server);
    std::vector<ftp::SessionQueue::TryRecord> tries;
    run.queue.SetTryObserver([&](const ftp::SessionQueue::TryRecord& r) { tries.push_back(r); });
    for (int i = 0; i < kPerAccount * 2; ++i)
        run.add(accounts[size_t(i % 2)], QStringLiteral("cal%1.ics").arg(i), randomBytes(3000 + i, quint32(i)));
    run.startAll();
    ASSERT_TRUE(run.finish(120000));

    const std::string all = describe(tries);
    EXPECT_GE(refusedFor(tries, ftp::queuepolicy::Cause::OwnSessionsFill), 1) << all;
    for (const auto& r : tries)
        EXPECT_EQ(r.limitAfter, INT_MAX) << all;
    EXPECT_TRUE(std::any_of(tries.begin(), tries.end(), [](const auto& r) { return !r.refused && r.othersRunning > 0; }))
        << all;
    EXPECT_TRUE(server.failedLogOns().isEmpty());
    for (int i = 0; i < kPerAccount * 2; ++i) {
        SCOPED_TRACE(i);
        const RecordingStatus& r = recorderOf(*run.sessions()[size_t(i)]);
        expectOneTryReported(r);
        expectUploaded(r);
        const QString folder = i % 2 == 0 ? QString() : QStringLiteral("/b");
        EXPECT_EQ(readFile(server.root() + folder + QStringLiteral("/cal%1.ics").arg(i)),
                  randomBytes(3000 + i, quint32(i)));
    }
}
