// The staged "Daemon Orrimo" killed (SIGKILL) while its passes overlap, with one calendar published to two
// pyftpdlib servers on port 21 of loopback addresses of these tests: a stored date must always mean that both servers
// hold that copy of the calendar whole. Server B can freeze an upload half-way (its file cut after 1,000 bytes)
// while the test's pause file exists, so that a rewrite of B is caught in the middle; server A can hold the reply
// that ends an upload. The daemon's shortest period, one minute, sets the pace.
#include "common/calendar_copy.h"
#include "end_to_end_fixture.h"
#include "support/ftp_test_server.h"

using namespace daemontest;

namespace {

constexpr qint64 kPauseAfter = 1000;

int storesOf(const testsupport::FtpTestServer& ftp, const QString& name)
{
    return int(ftp.transcript().count(QStringLiteral("STOR ") + name));
}

QByteArray onServer(const testsupport::FtpTestServer& ftp, const QString& name)
{
    return readBytes(ftp.root() + QLatin1Char('/') + name);
}

// A calendar some kilobytes long: several times the pause point.
QByteArray workText()
{
    QByteArray text = "BEGIN:VCALENDAR\r\n";
    for (int line = 0; line < 100; ++line)
        text += "SUMMARY:event " + QByteArray::number(line) + " " + QByteArray(60, 'w') + "\r\n";
    return text + "END:VCALENDAR\r\n";
}

std::unique_ptr<testsupport::FtpTestServer> serverFreezingUploadsWhile(const QString& host, const QString& pause)
{
    testsupport::FtpTestServer::Options options;
    options.pauseUploadsWhile = pause;
    options.pauseUploadAfter = kPauseAfter;
    return testsupport::FtpServerOnPort21(host, options);
}

ConfigSetup ftpConfig(const testsupport::FtpTestServer& ftp, const QString& marks)
{
    ConfigSetup c;
    c.name = ftp.host();
    c.server = ftp.host();
    c.path = QStringLiteral("/");
    c.marks = marks;
    c.timeout = 120; // A holds the end of its upload for longer than a pass's period
    return c;
}

// "Upload only modified". Pass 1 uploads Work to A, which holds its reply, and to B, which answers at once. Pass 2
// finds Work still undated: A's upload is pass 1's, of the same copy, and B already holds that copy whole from
// pass 1, which still waits for A: nothing of Work is sent again (B's uploads are frozen from now on, so that a
// re-send would stay half-written). A second calendar, Marker, appears for pass 2 and goes to B only, after Work in
// the pass's order: once B holds it, pass 2 has had its turn at B. When A answers, the date is stored; the daemon
// killed then leaves it with both servers holding the calendar whole.
TEST_F(EndToEndTest, ALaterPassSendsNoCopyAServerHoldsWholeWhileAnEarlierPassWaits)
{
    const QString releaseA = home.path() + QStringLiteral("/release A");
    const QString pauseB = home.path() + QStringLiteral("/pause B");
    testsupport::FtpTestServer::Options heldOptions;
    heldOptions.holdStoreReplyUntil = releaseA;
    auto a = testsupport::FtpServerOnPort21(QStringLiteral("127.0.148.3"), heldOptions);
    auto b = serverFreezingUploadsWhile(QStringLiteral("127.0.148.4"), pauseB);
    ASSERT_TRUE(a->isRunning());
    ASSERT_TRUE(b->isRunning());
    const QByteArray text = workText();
    addCalendar(QStringLiteral("Work.ics"), now - 5000, text);
    PrefsSetup setup;
    setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}},
                       {calendars, QStringLiteral("Marker.ics"), QStringLiteral("Marker"), {}}};
    setup.configs = {ftpConfig(*a, QStringLiteral("TF")), ftpConfig(*b, QStringLiteral("TT"))};
    writePrefs(setup);
    const auto workDate = [] { return storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")); };

    const pid_t pid = startDaemon();
    // B's reply follows its file at once, a minute before pass 2.
    ASSERT_TRUE(waitFor([&] {
        return onServer(*a, QStringLiteral("Work.ics")) == CleanCalendarText(text) &&
               onServer(*b, QStringLiteral("Work.ics")) == CleanCalendarText(text);
    }));
    writeBytes(pauseB, QByteArray());
    const QByteArray marker = "BEGIN:VCALENDAR\r\nSUMMARY:marker\r\nEND:VCALENDAR\r\n";
    addCalendar(QStringLiteral("Marker.ics"), now - 100, marker);

    // Pass 2.
    ASSERT_TRUE(
        waitFor([&] { return onServer(*b, QStringLiteral("Marker.ics")) == CleanCalendarText(marker); }, 100000));
    EXPECT_EQ(storesOf(*b, QStringLiteral("Work.ics")), 1);
    EXPECT_EQ(workDate(), QString());

    writeBytes(releaseA, QByteArray());
    ASSERT_TRUE(waitFor([&] { return workDate() == QString::number(now - 5000); }));
    daemon.stop(pid);
    EXPECT_EQ(workDate(), QString::number(now - 5000));
    EXPECT_EQ(onServer(*a, QStringLiteral("Work.ics")), CleanCalendarText(text));
    EXPECT_EQ(onServer(*b, QStringLiteral("Work.ics")), CleanCalendarText(text));
    EXPECT_EQ(storesOf(*b, QStringLiteral("Work.ics")), 1);
    EXPECT_EQ(storesOf(*a, QStringLiteral("Work.ics")), 1);
}

// Every pass delivers every calendar ("upload only modified" off). Pass 1 publishes Work to A and B and stores its
// date. Pass 2 sends the same copy again; B's rewrite freezes half-way, and the daemon is killed then: the stored date
// no longer claims that copy, since B does not hold it whole. The next start publishes Work to B whole and dates it.
TEST_F(EndToEndTest, ADaemonKilledWhileAServerIsRewrittenLeavesNoDateClaimingTheCopy)
{
    const QString pauseB = home.path() + QStringLiteral("/pause B");
    auto a = testsupport::FtpServerOnPort21(QStringLiteral("127.0.148.5"));
    auto b = serverFreezingUploadsWhile(QStringLiteral("127.0.148.6"), pauseB);
    ASSERT_TRUE(a->isRunning());
    ASSERT_TRUE(b->isRunning());
    const QByteArray text = workText();
    addCalendar(QStringLiteral("Work.ics"), now - 5000, text);
    PrefsSetup setup;
    setup.onlyModified = false;
    setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}}};
    setup.configs = {ftpConfig(*a, QStringLiteral("T")), ftpConfig(*b, QStringLiteral("T"))};
    writePrefs(setup);
    const auto workDate = [] { return storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")); };
    const QString onB = b->root() + QStringLiteral("/Work.ics");

    const pid_t first = startDaemon();
    ASSERT_TRUE(waitFor([&] {
        return workDate() == QString::number(now - 5000) &&
               onServer(*a, QStringLiteral("Work.ics")) == CleanCalendarText(text) &&
               onServer(*b, QStringLiteral("Work.ics")) == CleanCalendarText(text);
    }));
    writeBytes(pauseB, QByteArray());

    // Pass 2, its rewrite of B frozen.
    ASSERT_TRUE(waitFor(
        [&] { return storesOf(*b, QStringLiteral("Work.ics")) == 2 && QFileInfo(onB).size() == kPauseAfter; }, 100000));
    daemon.stop(first);
    EXPECT_NE(workDate(), QString::number(now - 5000));
    EXPECT_NE(workDate(), QString());

    QFile::remove(pauseB);
    const pid_t second = startDaemon();
    EXPECT_TRUE(waitFor([&] {
        return workDate() == QString::number(now - 5000) &&
               onServer(*b, QStringLiteral("Work.ics")) == CleanCalendarText(text);
    }));
    daemon.stop(second);
}

} // namespace
