// The staged "Daemon Orrimo" with its shortest period (one minute) and uploads that outlast it, so that the next
// pass comes while an upload of the last one has not answered (the FTP server, pyftpdlib on port 21 of a loopback
// address of these tests, writes each file whole and holds the reply that ends the upload). A pass starts no upload
// of a remote file that an earlier pass still writes (two at once can leave a mix of both on the server); no pass
// starts once a quit is asked, and the daemon ends when its uploads have answered.
#include "common/calendar_copy.h"
#include "daemon/daemon_lock.h"
#include "end_to_end_fixture.h"
#include "platform/files/user_folders.h"
#include "support/file_time.h"
#include "support/ftp_test_server.h"

#include <cstdio>

using namespace daemontest;

namespace {

int storesOf(const testsupport::FtpTestServer& ftp, const QString& name)
{
    return int(ftp.transcript().count(QStringLiteral("STOR ") + name));
}

// pyftpdlib on port 21 of `host`, holding the end of each upload until the file `release` exists.
std::unique_ptr<testsupport::FtpTestServer> serverHoldingUploadsUntil(const QString& host, const QString& release)
{
    testsupport::FtpTestServer::Options options;
    options.holdStoreReplyUntil = release;
    return testsupport::FtpServerOnPort21(host, options);
}

ConfigSetup ftpConfig(const testsupport::FtpTestServer& ftp, const QString& marks)
{
    ConfigSetup c;
    c.server = ftp.host();
    c.path = QStringLiteral("/");
    c.marks = marks;
    c.timeout = 120; // the server holds the end of an upload for longer than a pass's period
    return c;
}

// Pass 1 uploads Big.ics, whose end the server holds. The calendar is then edited and a second one appears. Pass 2,
// a minute later, leaves Big.ics alone (it stays due, its date untouched) and uploads the new calendar. Once
// pass 1's upload has answered, Big.ics has the date of the text it delivered; the server holds that text whole
// until a later pass publishes the edited one.
TEST_F(EndToEndTest, APassStartsNoUploadOfAFileAnEarlierPassStillWrites)
{
    const QString release = home.path() + QStringLiteral("/release uploads");
    auto ftp = serverHoldingUploadsUntil(QStringLiteral("127.0.132.8"), release);
    ASSERT_TRUE(ftp->isRunning());

    QByteArray oldText = "BEGIN:VCALENDAR\r\n";
    QByteArray newText = "BEGIN:VCALENDAR\r\n";
    for (int line = 0; line < 20000; ++line) {
        oldText += "SUMMARY:old " + QByteArray::number(line) + " " + QByteArray(48, 'o') + "\r\n";
        newText += "SUMMARY:new " + QByteArray::number(line) + " " + QByteArray(40, 'n') + "\r\n";
    }
    oldText += "END:VCALENDAR\r\n";
    newText += "END:VCALENDAR\r\n";
    const QString big = addCalendar(QStringLiteral("Big.ics"), now - 5000, oldText);
    PrefsSetup setup;
    setup.calendars = {{calendars, QStringLiteral("Big.ics"), QStringLiteral("Big"), {}},
                       {calendars, QStringLiteral("Late.ics"), QStringLiteral("Late"), {}}};
    setup.configs = {ftpConfig(*ftp, QStringLiteral("TT"))};
    writePrefs(setup);
    const QString onServer = ftp->root() + QStringLiteral("/Big.ics");

    const pid_t first = startDaemon();
    ASSERT_TRUE(
        waitFor([&] { return storesOf(*ftp, "Big.ics") == 1 && readBytes(onServer) == CleanCalendarText(oldText); }));
    writeBytes(big, newText);
    setModificationTime(big, now - 100);
    const QByteArray lateText = "BEGIN:VCALENDAR\r\nSUMMARY:late\r\nEND:VCALENDAR\r\n";
    addCalendar(QStringLiteral("Late.ics"), now - 100, lateText);

    // Pass 2.
    ASSERT_TRUE(waitFor(
        [&] { return readBytes(ftp->root() + QStringLiteral("/Late.ics")) == CleanCalendarText(lateText); }, 100000));
    EXPECT_EQ(storesOf(*ftp, "Big.ics"), 1);
    EXPECT_EQ(readBytes(onServer), CleanCalendarText(oldText));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString());

    writeBytes(release, QByteArray());
    EXPECT_TRUE(waitFor([&] {
        return storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")) == QString::number(now - 5000) &&
               storedValue(QStringLiteral("CalendarDate"), QStringLiteral("2")) == QString::number(now - 100);
    }));
    EXPECT_EQ(storesOf(*ftp, "Big.ics"), 1);
    EXPECT_EQ(readBytes(onServer), CleanCalendarText(oldText));

    // Still due: the daemon's next start publishes the edited text.
    writeBytes(quitRequest(), "quit");
    EXPECT_EQ(waitForExit(first), std::optional<int>(0));
    const pid_t second = startDaemon();
    EXPECT_TRUE(waitFor([&] {
        return storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")) == QString::number(now - 100);
    }));
    EXPECT_EQ(readBytes(onServer), CleanCalendarText(newText));
    EXPECT_EQ(storesOf(*ftp, "Big.ics"), 2);
    EXPECT_EQ(storesOf(*ftp, "Late.ics"), 1);
    daemon.stop(second);
}

// Pass 1 uploads Work.ics and the server holds the upload's end. Another file of the same second (another inode, the
// same length) is renamed over the calendar, as an editor saves; pass 2 copies it (into the subfolder "1" of the
// daemon's folder, made for it) but starts no upload, since pass 1 still writes that remote file. Pass 1's upload then
// succeeds and stores its date, the second both files share. The server holds the first file's text: pass 3 must see
// that the calendar is not the file delivered, and publish it.
TEST_F(EndToEndTest, AFileRenamedOverACalendarInTheSecondOfAHeldUploadIsPublishedOnceItAnswers)
{
    const QString release = home.path() + QStringLiteral("/release uploads");
    auto ftp = serverHoldingUploadsUntil(QStringLiteral("127.0.132.12"), release);
    ASSERT_TRUE(ftp->isRunning());

    const qint64 second = now - 100;
    const QByteArray firstText = "BEGIN:VCALENDAR\r\nSUMMARY:first\r\nEND:VCALENDAR\r\n";
    const QByteArray laterText = "BEGIN:VCALENDAR\r\nSUMMARY:later\r\nEND:VCALENDAR\r\n";
    const QString work = addCalendar(QStringLiteral("Work.ics"), second, firstText);
    ASSERT_TRUE(testsupport::setModificationStamp(work, second, 100000000));
    PrefsSetup setup;
    setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}}};
    setup.configs = {ftpConfig(*ftp, QStringLiteral("T"))};
    writePrefs(setup);
    const QString onServer = ftp->root() + QStringLiteral("/Work.ics");
    // Pass 2's copy: pass 1's upload has not answered, so its copy in the daemon's folder stays as it is and the new
    // one goes into the first subfolder (emptied again once the pass has handed over its uploads).
    const QString subfolder =
        platform::SpecialFolder::ProgramTemporary(orrimo::daemon::kDaemonFolderName).path() + QStringLiteral("/1");

    const pid_t pid = startDaemon();
    ASSERT_TRUE(waitFor(
        [&] { return storesOf(*ftp, "Work.ics") == 1 && readBytes(onServer) == CleanCalendarText(firstText); }));
    const QString saved = calendars + QStringLiteral(".Work.ics.saved");
    writeBytes(saved, laterText);
    ASSERT_TRUE(testsupport::setModificationStamp(saved, second, 700000000));
    ASSERT_EQ(::rename(QFile::encodeName(saved).constData(), QFile::encodeName(work).constData()), 0);

    // Pass 2 copies the renamed file and leaves the upload to pass 1.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(subfolder).isDir(); }, 100000));
    writeBytes(release, QByteArray());
    ASSERT_TRUE(waitFor(
        [&] { return storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")) == QString::number(second); }));
    EXPECT_EQ(readBytes(onServer), CleanCalendarText(firstText));

    // Pass 3.
    EXPECT_TRUE(waitFor(
        [&] {
            return readBytes(onServer) == CleanCalendarText(laterText) ||
                   logged(kJob + QStringLiteral("Work calendar unchanged"));
        },
        100000));
    EXPECT_EQ(readBytes(onServer), CleanCalendarText(laterText));
    EXPECT_EQ(storesOf(*ftp, "Work.ics"), 2);
    EXPECT_TRUE(waitFor(
        [&] { return storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")) == QString::number(second); }));
    daemon.stop(pid);
}

// Eight calendars published into the folders /a and /b of one server whose every upload takes 29 s to answer (four
// run at once): a pass's uploads take about two periods, so the next pass finds calendars with one upload answered
// and the other still waiting; it uploads the first folder's file again and counts the other folder's waiting upload
// as its own. Each pass settles the uploads that count for it, so every calendar is dated once both its files are
// written, while the passes still overlap (a count of uploads per calendar over all passes would not reach zero as
// long as they do: each later pass would start the upload whose folder is free again).
TEST_F(EndToEndTest, PassesThatOverlapDateEveryCalendarOnceBothItsFilesAreWritten)
{
    testsupport::FtpTestServer::Options options;
    options.storeReplyDelay = 29;
    auto ftp = testsupport::FtpServerOnPort21(QStringLiteral("127.0.141.5"), options);
    ASSERT_TRUE(ftp->isRunning());
    const int count = 8;
    PrefsSetup setup;
    QList<QByteArray> texts;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Cal%1").arg(i);
        const QByteArray text = "BEGIN:VCALENDAR\r\nSUMMARY:" + name.toUtf8() + "\r\nEND:VCALENDAR\r\n";
        addCalendar(name + QStringLiteral(".ics"), now - 5000 - i, text);
        texts.append(CleanCalendarText(text));
        setup.calendars.append({calendars, name + QStringLiteral(".ics"), name, {}});
    }
    const QStringList folders = {QStringLiteral("/a"), QStringLiteral("/b")};
    for (const QString& folder : folders) {
        QDir().mkpath(ftp->root() + folder);
        ConfigSetup config = ftpConfig(*ftp, QString(count, QLatin1Char('T')));
        config.name = folder;
        config.path = folder;
        setup.configs.append(config);
    }
    writePrefs(setup);
    const auto everyCalendarDatedAndWritten = [&] {
        for (int i = 0; i < count; ++i) {
            if (storedValue(QStringLiteral("CalendarDate"), QString::number(i + 1)) != QString::number(now - 5000 - i))
                return false;
            for (const QString& folder : folders)
                if (readBytes(ftp->root() + folder + QStringLiteral("/Cal%1.ics").arg(i)) != texts[i])
                    return false;
        }
        return true;
    };

    const pid_t pid = startDaemon();
    EXPECT_TRUE(waitFor(everyCalendarDatedAndWritten, 180000));
    EXPECT_FALSE(daemon.exitStatus(pid).has_value());
    daemon.stop(pid);
}

// A quit asked while an upload outlasts the period: the next pass does not come (the other calendar, on a server
// that answers at once and delivered every pass, is not uploaded again), and the daemon ends with status 0 once the
// held upload has answered, its dates written. Passes that kept starting uploads would keep the daemon running.
TEST_F(EndToEndTest, NoPassStartsOnceAQuitIsAsked)
{
    testsupport::FtpTestServer::Options slowOptions;
    slowOptions.storeReplyDelay = 65;
    auto slow = testsupport::FtpServerOnPort21(QStringLiteral("127.0.132.9"), slowOptions);
    auto quick = testsupport::FtpServerOnPort21(QStringLiteral("127.0.132.10"));
    ASSERT_TRUE(slow->isRunning());
    ASSERT_TRUE(quick->isRunning());
    const QByteArray text = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
    addCalendar(QStringLiteral("Work.ics"), now - 5000, text);
    addCalendar(QStringLiteral("Home.ics"), now - 4000, text);
    PrefsSetup setup;
    setup.onlyModified = false; // every pass delivers every marked calendar
    setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}},
                       {calendars, QStringLiteral("Home.ics"), QStringLiteral("Home"), {}}};
    setup.configs = {ftpConfig(*slow, QStringLiteral("TF")), ftpConfig(*quick, QStringLiteral("FT"))};
    writePrefs(setup);

    const pid_t pid = startDaemon();
    ASSERT_TRUE(waitFor([&] {
        return storesOf(*slow, "Work.ics") == 1 &&
               storedValue(QStringLiteral("CalendarDate"), QStringLiteral("2")) == QString::number(now - 4000);
    }));
    writeBytes(quitRequest(), "quit");
    EXPECT_EQ(waitForExit(pid, 110000), std::optional<int>(0));
    EXPECT_EQ(storesOf(*slow, "Work.ics"), 1);
    EXPECT_EQ(storesOf(*quick, "Home.ics"), 1);
    EXPECT_EQ(readBytes(slow->root() + QStringLiteral("/Work.ics")), CleanCalendarText(text));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(now - 5000));
    EXPECT_FALSE(QFileInfo::exists(quitRequest()));
}

} // namespace
