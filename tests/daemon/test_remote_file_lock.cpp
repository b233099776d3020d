// The staged "Daemon Orrimo" beside another of the user's programs that writes the same remote file (the window's
// "Upload All"), played by the test program remote_file_lock_holder. A pass uploads a file only under its lock,
// tried once when the upload's session is about to start: a calendar whose lock another program holds is not
// uploaded and stays due, while the rest of the pass runs; a lock that cannot be taken at all fails that calendar as
// a failed copy does. The FTP server is pyftpdlib on port 21 of a loopback address of these tests.
#include "common/calendar_copy.h"
#include "common/remote_file_lock.h"
#include "end_to_end_fixture.h"
#include "ftp/ftp_session.h"
#include "support/ftp_test_server.h"
#include "support/lock_holder_process.h"

using namespace daemontest;

namespace {

const QString kHolder = QStringLiteral(ORRIMO_LOCK_HOLDER);

class RemoteFileLockTest : public EndToEndTest
{
protected:
    // Work.ics and Home.ics, neither published before, both published by FTP into the root of the server.
    void publishBoth()
    {
        addCalendar(QStringLiteral("Work.ics"), now - 5000, work);
        addCalendar(QStringLiteral("Home.ics"), now - 4000, homeText);
        PrefsSetup setup;
        setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}},
                           {calendars, QStringLiteral("Home.ics"), QStringLiteral("Home"), {}}};
        ConfigSetup c;
        c.server = ftp->host();
        c.path = QStringLiteral("/");
        c.marks = QStringLiteral("TT");
        setup.configs = {c};
        writePrefs(setup);
    }
    int storesOf(const QString& name) const { return int(ftp->transcript().count(QStringLiteral("STOR ") + name)); }
    QString date(int number) const { return storedValue(QStringLiteral("CalendarDate"), QString::number(number)); }
    bool homeDelivered()
    {
        return readBytes(ftp->root() + QStringLiteral("/Home.ics")) == CleanCalendarText(homeText) &&
               date(2) == QString::number(now - 4000);
    }
    // Quits the daemon (it has nothing in flight) and starts another, whose first pass publishes what is due.
    pid_t restart(pid_t pid)
    {
        writeBytes(quitRequest(), "quit");
        EXPECT_EQ(waitForExit(pid), std::optional<int>(0));
        return startDaemon();
    }
    bool workDelivered()
    {
        return readBytes(ftp->root() + QStringLiteral("/Work.ics")) == CleanCalendarText(work) &&
               date(1) == QString::number(now - 5000);
    }

    std::unique_ptr<testsupport::FtpTestServer> ftp;
    const QByteArray work = "BEGIN:VCALENDAR\r\nSUMMARY:work\r\nEND:VCALENDAR\r\n";
    const QByteArray homeText = "BEGIN:VCALENDAR\r\nSUMMARY:home\r\nEND:VCALENDAR\r\n";
};

// The other program holds the lock of Work.ics: the pass delivers Home.ics and leaves Work.ics alone, its date
// untouched. Once the lock is free, a later pass publishes it.
TEST_F(RemoteFileLockTest, APassSkipsACalendarWhoseLockAnotherProgramHolds)
{
    ftp = testsupport::FtpServerOnPort21(QStringLiteral("127.0.85.1"));
    ASSERT_TRUE(ftp->isRunning());
    publishBoth();
    testsupport::LockHolderProcess other(kHolder, ftp->host(), ftp->user(), QStringLiteral("/"),
                                         QStringLiteral("Work.ics"));
    ASSERT_TRUE(other.holds()) << other.answer().toStdString();

    const pid_t first = startDaemon();
    ASSERT_TRUE(waitFor([&] { return homeDelivered(); }));
    EXPECT_EQ(storesOf(QStringLiteral("Work.ics")), 0);
    EXPECT_FALSE(QFile::exists(ftp->root() + QStringLiteral("/Work.ics")));
    EXPECT_EQ(date(1), QString());

    ASSERT_TRUE(other.release());
    const pid_t second = restart(first);
    EXPECT_TRUE(waitFor([&] { return workDelivered(); }));
    EXPECT_EQ(storesOf(QStringLiteral("Work.ics")), 1);
    EXPECT_EQ(storesOf(QStringLiteral("Home.ics")), 1);
    daemon.stop(second);
}

// The lock is taken when an upload's session is about to start, never while the upload waits in the queue: four
// uploads run (the server holds the reply that ends each until the test lets it go), the fifth and sixth wait, and
// another program takes the lock of the sixth meanwhile. When its turn comes the pass drops it without sending
// anything: its calendar keeps its date (it stays due), the others are delivered, and a quit ends the daemon as soon
// as they have answered. Once the lock is free, the next daemon's pass publishes it.
TEST_F(RemoteFileLockTest, AnUploadWhoseLockAnotherProgramTookWhileItWaitedIsDroppedAndItsCalendarStaysDue)
{
    const QString release = home.path() + QStringLiteral("/release uploads");
    testsupport::FtpTestServer::Options options;
    options.holdStoreReplyUntil = release;
    ftp = testsupport::FtpServerOnPort21(QStringLiteral("127.0.86.3"), options);
    ASSERT_TRUE(ftp->isRunning());
    PrefsSetup setup;
    for (int i = 1; i <= 6; ++i) {
        const QString name = QStringLiteral("C%1").arg(i);
        addCalendar(name + QStringLiteral(".ics"), now - 5000 - i, work);
        setup.calendars.append({calendars, name + QStringLiteral(".ics"), name, {}});
    }
    ConfigSetup c;
    c.server = ftp->host();
    c.path = QStringLiteral("/");
    c.marks = QStringLiteral("TTTTTT");
    setup.configs = {c};
    writePrefs(setup);

    const pid_t first = startDaemon();
    ASSERT_TRUE(waitFor([&] { return ftp->transcript().filter(QStringLiteral("STOR ")).size() == 4; }));
    testsupport::LockHolderProcess other(kHolder, ftp->host(), ftp->user(), QStringLiteral("/"),
                                         QStringLiteral("C6.ics"));
    ASSERT_TRUE(other.holds()) << "the daemon holds the lock of a waiting upload: " << other.answer().toStdString();
    writeBytes(release, QByteArray());
    ASSERT_TRUE(waitFor([&] {
        for (int i = 1; i <= 5; ++i)
            if (date(i) != QString::number(now - 5000 - i))
                return false;
        return true;
    }));
    writeBytes(quitRequest(), "quit");
    EXPECT_EQ(waitForExit(first), std::optional<int>(0));
    EXPECT_EQ(storesOf(QStringLiteral("C6.ics")), 0);
    EXPECT_FALSE(QFile::exists(ftp->root() + QStringLiteral("/C6.ics")));
    EXPECT_EQ(date(6), QString());

    ASSERT_TRUE(other.release());
    const pid_t second = startDaemon();
    EXPECT_TRUE(waitFor([&] { return date(6) == QString::number(now - 5006); }));
    EXPECT_EQ(readBytes(ftp->root() + QStringLiteral("/C6.ics")), CleanCalendarText(work));
    EXPECT_EQ(storesOf(QStringLiteral("C6.ics")), 1);
    EXPECT_EQ(storesOf(QStringLiteral("C1.ics")), 1);
    daemon.stop(second);
}

// The folder of the lock files is a symbolic link: the pass uploads nothing, says why in the log and keeps both
// calendars due; once the folder is usable, a later pass publishes them.
TEST_F(RemoteFileLockTest, ALockThatCannotBeTakenFailsTheUploadAndTheCalendarStaysDue)
{
    ftp = testsupport::FtpServerOnPort21(QStringLiteral("127.0.85.2"));
    ASSERT_TRUE(ftp->isRunning());
    publishBoth();
    const QString folder = home.cacheHome() + QStringLiteral("/Orrimo/tmp/") + kRemoteFileLockFolder;
    QDir().mkpath(QFileInfo(folder).path());
    QDir().mkpath(home.path() + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/elsewhere"), folder));

    const pid_t first = startDaemon();
    const QString line = kJob + QStringLiteral("Work calendar failed to be uploaded: The folder ") + folder +
                         QStringLiteral(" is a symbolic link; it is not used");
    if (log.available()) {
        EXPECT_TRUE(waitForLine(line)) << log.lines.join(u'\n').toStdString();
    }
    // The pass has stored its dates: both calendars have the failed-upload date, which keeps them due.
    ASSERT_TRUE(waitFor([&] { return !date(1).isEmpty() && !date(2).isEmpty(); }));
    EXPECT_NE(date(1), QString::number(now - 5000));
    EXPECT_NE(date(2), QString::number(now - 4000));
    EXPECT_TRUE(ftp->transcript().isEmpty()) << ftp->transcript().join(u'|').toStdString();

    ASSERT_TRUE(QFile::remove(folder));
    const pid_t second = restart(first);
    EXPECT_TRUE(waitFor([&] { return workDelivered() && homeDelivered(); }));
    daemon.stop(second);
}

} // namespace
