// The staged "Daemon Orrimo" started again after a kill or a soft quit: a copy is sent only when it was made from the
// calendar's file as it is now, so an upload copy that an earlier run left in the daemon's folder is never sent,
// whatever the stored date says. The FTP servers are pyftpdlib on port 21 of loopback addresses of these tests; A
// can hold the reply that ends an upload (its file written whole). "Upload only modified" is off: every pass
// delivers every calendar. The daemon's shortest period, one minute, sets the pace.
#include "common/calendar_copy.h"
#include "daemon/daemon_lock.h"
#include "end_to_end_fixture.h"
#include "support/file_time.h"
#include "support/ftp_test_server.h"

#include <csignal>

using namespace daemontest;

namespace {

int storesOf(const testsupport::FtpTestServer& ftp)
{
    return int(ftp.transcript().count(QStringLiteral("STOR Work.ics")));
}

QByteArray onServer(const testsupport::FtpTestServer& ftp)
{
    return readBytes(ftp.root() + QStringLiteral("/Work.ics"));
}

ConfigSetup ftpConfig(const testsupport::FtpTestServer& ftp)
{
    ConfigSetup c;
    c.name = ftp.host();
    c.server = ftp.host();
    c.path = QStringLiteral("/");
    c.marks = QStringLiteral("T");
    c.timeout = 240; // A holds the end of its upload for longer than the test
    return c;
}

QString workDate()
{
    return storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1"));
}

QString copyFolder()
{
    return platform::SpecialFolder::ProgramTemporary(orrimo::daemon::kDaemonFolderName).path();
}

// The calendar Work.ics, delivered by every configuration of `configs` at every pass ("upload only modified" off).
PrefsSetup workPublishedTo(const QString& calendars, const QList<ConfigSetup>& configs)
{
    PrefsSetup setup;
    setup.onlyModified = false;
    setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}}};
    setup.configs = configs;
    return setup;
}

const QByteArray kFirstText = "BEGIN:VCALENDAR\r\nSUMMARY:first\r\nEND:VCALENDAR\r\n";
const QByteArray kEditedText = "BEGIN:VCALENDAR\r\nSUMMARY:edited, and longer than the first\r\nEND:VCALENDAR\r\n";

// Pass 1 sends the first text to A, which holds its reply, and to B. The calendar is edited and A's configuration
// removed: pass 2 writes the calendar's copy into the subfolder "1" (A's upload still sends the copy in the daemon's
// folder), sends B the edited text and stores its date, while the copy of the first text is still in the daemon's
// folder, under the calendar's upload name. The daemon is killed then. Its next start finds the calendar's date and
// file unchanged: it must copy the calendar afresh, so B keeps the edited text, and never gets the first one back.
TEST_F(EndToEndTest, ACopyLeftByAKilledDaemonIsNeverSentAfterItsRestart)
{
    testsupport::FtpTestServer::Options heldOptions;
    heldOptions.holdStoreReplyUntil = home.path() + QStringLiteral("/release A");
    auto a = testsupport::FtpServerOnPort21(QStringLiteral("127.0.55.1"), heldOptions);
    auto b = testsupport::FtpServerOnPort21(QStringLiteral("127.0.55.2"));
    ASSERT_TRUE(a->isRunning());
    ASSERT_TRUE(b->isRunning());
    const QString work = addCalendar(QStringLiteral("Work.ics"), now - 5000, kFirstText);
    PrefsSetup setup = workPublishedTo(calendars, {ftpConfig(*a), ftpConfig(*b)});
    writePrefs(setup);

    const pid_t first = startDaemon();
    ASSERT_TRUE(waitFor([&] {
        return onServer(*a) == CleanCalendarText(kFirstText) && onServer(*b) == CleanCalendarText(kFirstText) &&
               b->uploadEnds().size() == 1;
    }));
    writeBytes(work, kEditedText);
    setModificationTime(work, now - 4000);
    setup.configs = {ftpConfig(*b)};
    writePrefs(setup);

    // Pass 2.
    ASSERT_TRUE(waitFor([&] { return storesOf(*b) == 2 && workDate() == QString::number(now - 4000); }, 100000));
    EXPECT_EQ(onServer(*b), CleanCalendarText(kEditedText));
    EXPECT_EQ(storesOf(*a), 1);
    daemon.stop(first);
    ASSERT_EQ(readBytes(copyFolder() + QStringLiteral("/Work.ics")), CleanCalendarText(kFirstText));

    const pid_t second = startDaemon();
    ASSERT_TRUE(waitFor([&] { return b->uploadEnds().size() == 3 && workDate() == QString::number(now - 4000); }));
    EXPECT_EQ(onServer(*b), CleanCalendarText(kEditedText));
    EXPECT_EQ(storesOf(*a), 1);
    daemon.stop(second);
}

// Pass 1 publishes the calendar to A and B and stores its date. Another file is renamed over the calendar keeping its
// modification time, as "cp -p" or "rsync -t" leave it. The daemon quits softly (SIGTERM) and starts again: its first
// pass finds the date unchanged and has no memory of the file it copied, so it must copy the calendar afresh and
// publish the new file everywhere.
TEST_F(EndToEndTest, ACalendarReplacedKeepingItsTimeIsPublishedAfterASoftQuitAndARestart)
{
    auto a = testsupport::FtpServerOnPort21(QStringLiteral("127.0.55.3"));
    auto b = testsupport::FtpServerOnPort21(QStringLiteral("127.0.55.4"));
    ASSERT_TRUE(a->isRunning());
    ASSERT_TRUE(b->isRunning());
    const QString work = addCalendar(QStringLiteral("Work.ics"), now - 5000, kFirstText);
    PrefsSetup setup = workPublishedTo(calendars, {ftpConfig(*a), ftpConfig(*b)});
    writePrefs(setup);
    const auto bothHold = [&](const QByteArray& text) {
        return onServer(*a) == CleanCalendarText(text) && onServer(*b) == CleanCalendarText(text);
    };

    const pid_t first = startDaemon();
    ASSERT_TRUE(waitFor([&] { return bothHold(kFirstText) && workDate() == QString::number(now - 5000); }));
    const QString saved = calendars + QStringLiteral(".Work.ics.saved");
    writeBytes(saved, kEditedText);
    ASSERT_TRUE(testsupport::setModificationStamp(saved, now - 5000, 0));
    ASSERT_EQ(::rename(QFile::encodeName(saved).constData(), QFile::encodeName(work).constData()), 0);
    ASSERT_EQ(::kill(first, SIGTERM), 0);
    ASSERT_EQ(waitForExit(first), std::optional<int>(0));

    const pid_t second = startDaemon();
    ASSERT_TRUE(waitFor([&] {
        return a->uploadEnds().size() == 2 && b->uploadEnds().size() == 2 && workDate() == QString::number(now - 5000);
    }));
    EXPECT_TRUE(bothHold(kEditedText));
    daemon.stop(second);
}

// A start removes the upload copies an earlier run left in the daemon's folder and its numbered subfolders (of
// calendars no longer published, too), and the temporary files of copies cut short; the daemon's other files there
// stay.
TEST_F(EndToEndTest, ADaemonStartRemovesTheCopiesAnEarlierRunLeft)
{
    const QString site = publishWorkLocally();
    const QString folder = copyFolder();
    const QStringList leftovers = {QStringLiteral("Gone.ics"), QStringLiteral(".Work.ics.aB3dE9"),
                                   QStringLiteral("1/Work.ics"), QStringLiteral("2/Gone.ics")};
    for (const QString& name : leftovers)
        writeBytes(folder + QLatin1Char('/') + name, "BEGIN:VCALENDAR\nSUMMARY:left over\nEND:VCALENDAR\n");
    const QString other = folder + QStringLiteral("/Orrimo 2.plist temp");
    writeBytes(other, "kept");

    const pid_t pid = startDaemon();
    ASSERT_TRUE(waitFor([&] { return readBytes(site + QStringLiteral("/Work.ics")).startsWith("BEGIN:VCALENDAR"); }));
    daemon.stop(pid);
    for (const QString& name : leftovers) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + name));
    }
    EXPECT_EQ(readBytes(other), QByteArray("kept"));
    EXPECT_EQ(readBytes(folder + QStringLiteral("/Work.ics")), QByteArray("BEGIN:VCALENDAR\nEND:VCALENDAR\n"));
}

} // namespace
