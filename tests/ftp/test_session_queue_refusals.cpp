// A SessionQueue against a real pyftpdlib server that allows fewer sessions per client than the queue starts, and
// refuses the others with 421 before they log on: the refused ones start again once there is room, so every upload
// of one run arrives, and each session answers once, with what its last try gave; a try started again reports
// nothing. A wrong password still fails every session, and a session refused before log-on on every try ends with
// its own failure after three.
#include "tests/ftp/queued_uploads.h"

#include <QDir>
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

struct LimitCase
{
    const char* name;
    int serverLimit; // sessions the server accepts from this client at once
    int accounts;    // uploads go to this many users in turn, each to a folder of its own
    int uploads;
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
// too, so a run delivered only what the server's first sessions carried.
TEST_P(ServerAllowsFewerSessions, EveryUploadArrivesInOneRunAndRefusedTriesReportNothing)
{
    const LimitCase& c = GetParam();
    FtpTestServer::Options options;
    options.maxSessionsPerClient = c.serverLimit;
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
    ASSERT_TRUE(run.finish());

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
}

INSTANTIATE_TEST_SUITE_P(Limits, ServerAllowsFewerSessions,
                         ::testing::Values(LimitCase{"TwoAllowedOneUser", 2, 1, 8},
                                           LimitCase{"TwoAllowedTwoUsers", 2, 2, 8},
                                           LimitCase{"ThreeAllowedTwoUsers", 3, 2, 9},
                                           LimitCase{"OneAllowedTwoUsers", 1, 2, 6}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// A wrong password: no session logs on, so none is started again for ever; each fails with its own reason (the
// refused password, or the 421 of a session the server's limit turned away).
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
        expectOneTryReported(r);
        ASSERT_EQ(r.errors.size(), 1);
        EXPECT_TRUE(r.successes.isEmpty());
        const QString& error = r.errors.front();
        EXPECT_TRUE(error.startsWith(QStringLiteral("Error: 530")) || error.startsWith(QStringLiteral("Error: 421")))
            << error.toStdString();
        refusedPasswords += error.startsWith(QStringLiteral("Error: 530")) ? 1 : 0;
        EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/cal%1.ics").arg(i)));
    }
    EXPECT_GE(refusedPasswords, 1);
}

// Fault: a session refused before its log-on while others to its server ran failed at once. It is started again
// while other sessions still run and log on, at most three times in all, and then fails with its own result; the
// server keeps each of the others' uploads slow (about two seconds), so that they run while it is refused.
TEST(SessionQueueRefusals, ASessionRefusedOnEveryTryFailsWithItsOwnResultAfterThree)
{
    constexpr int kRate = 20000;
    FtpTestServer::Options options;
    options.authFailedDelay = 0;
    options.uploadBytesPerSecond = kRate;
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();

    QueuedUploads run(server);
    auto refused =
        run.add({QStringLiteral("intruder"), QStringLiteral("nope"), QString()}, QStringLiteral("x.ics"), "BEGIN:V\n");
    for (int i = 0; i < 5; ++i)
        run.add({server.user(), server.password(), QString()}, QStringLiteral("cal%1.ics").arg(i),
                randomBytes(kRate * 4, quint32(i)));
    run.startAll();
    ASSERT_TRUE(run.finish(90000));

    EXPECT_EQ(server.transcript().count(QStringLiteral("USER intruder")), 3);
    const RecordingStatus& r = recorderOf(*refused);
    expectOneTryReported(r);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors.front().startsWith(QStringLiteral("Error: 530"))) << r.errors.front().toStdString();
    EXPECT_EQ(linesStartingWith(r.responses, QStringLiteral("530")), 1);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        expectOneTryReported(recorderOf(*run.sessions()[size_t(i + 1)]));
        EXPECT_EQ(readFile(server.root() + QStringLiteral("/cal%1.ics").arg(i)), randomBytes(kRate * 4, quint32(i)));
    }
}
