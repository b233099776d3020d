// The staged "Daemon Orrimo" against real peers: pyftpdlib on port 21 of 127.0.11.3, aiosmtpd, the system log
// read from the daemon's own /dev/log, a temporary HOME. Each case starts the daemon as a user's starter would and
// checks the effects on disk, the mails received, the log lines and the exit status.
#include "common/calendar_copy.h"
#include "daemon/daemon_lock.h"
#include "end_to_end_fixture.h"
#include "platform/files/file_times.h"
#include "support/ftp_test_server.h"
#include "support/held_reads.h"
#include "support/process_stat.h"
#include "support/smtp_server.h"

#include <QDateTime>
#include <QTcpServer>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace daemontest;

namespace {

const QString kFtpHost = QStringLiteral("127.0.11.3");

// Sends one datagram to the system log socket at `path`, as another program's syslog(3) would.
void sendForeignLogLine(const QString& path, const QByteArray& datagram)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), std::min(size_t(encoded.size()), sizeof address.sun_path - 1));
    ::sendto(fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr*>(&address),
             sizeof address);
    ::close(fd);
}

// The first pass: byte-exact copies by FTP and into a Local folder, one mail per configuration, the log lines
// in their order, the dates stored; then a soft quit ends the daemon with status 0.
TEST_F(EndToEndTest, FirstPassPublishesMailsAndStoresDatesThenSoftQuit)
{
    auto ftp = testsupport::FtpServerOnPort21(kFtpHost);
    ASSERT_TRUE(ftp->isRunning());
    testsupport::SmtpServer smtp;
    testsupport::SmtpServerOptions mailOptions;
    mailOptions.rejectRecipients = {QStringLiteral("bad@x.test")};
    ASSERT_TRUE(smtp.start(mailOptions)) << smtp.error().toStdString();

    const QString work = addCalendar(QStringLiteral("Work.ics"), now - 5000,
                                     "BEGIN:VCALENDAR\r\nDESCRIPTION:a\r\n\tfolded\x01\r\nEND:VCALENDAR");
    const QString myWork = addCalendar(QStringLiteral("My_Work.ics"), now - 4000, "BEGIN:VCALENDAR\nEND:VCALENDAR\n");
    const QString empty = addCalendar(QStringLiteral("Empty.ics"), now - 3000, QByteArray());
    const QString site = home.path() + QStringLiteral("/Web Site");
    QDir().mkpath(site);

    PrefsSetup setup;
    setup.smtpPort = smtp.port();
    setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}},
                       {calendars, QStringLiteral("My_Work.ics"), QStringLiteral("My_Work"), {}},
                       {calendars, QStringLiteral("Empty.ics"), QStringLiteral("Empty"), {}},
                       {calendars, QStringLiteral("Missing.ics"), QStringLiteral("Missing"), {}}};
    ConfigSetup byFtp;
    byFtp.name = QStringLiteral("Remote");
    byFtp.server = kFtpHost;
    byFtp.path = QStringLiteral("/");
    byFtp.marks = QStringLiteral("TTTT");
    byFtp.email = QStringLiteral("a@x.test, b@x.test");
    ConfigSetup local = LocalConfig(site, QStringLiteral("TTTT"));
    local.name = QStringLiteral("Local");
    local.email = QStringLiteral("c@x.test,bad@x.test");
    setup.configs = {byFtp, local};
    writePrefs(setup);

    // Another program logs while the daemon runs, its message naming the daemon's identity.
    if (log.available())
        sendForeignLogLine(log.socketPath(),
                           "<13>Dec 17 19:05:11 other-program[1]: Daemon-Orrimo[1]: not the daemon's line");
    const pid_t pid = startDaemon();
    ASSERT_GT(pid, 1);
    // The detached process starts its own session (a busy machine may show it here a moment before it has), then
    // points its descriptors at /dev/null.
    EXPECT_TRUE(waitFor([&] { return ::getsid(pid) != ::getsid(0); }));
    EXPECT_TRUE(waitFor([&] {
        return QFileInfo(QStringLiteral("/proc/%1/fd/1").arg(pid)).symLinkTarget() == QStringLiteral("/dev/null");
    }));

    ASSERT_TRUE(waitFor([&] {
        // The server creates the file when the transfer starts: wait for its content, not its name.
        return readBytes(ftp->root() + QStringLiteral("/Empty.ics")) == QByteArray("\n") &&
               smtp.messages().size() == 2 &&
               (!log.available() ||
                (logged(kJob + "Mail has been send") && log.lines.count(kJob + "Work calendar uploaded") == 1 &&
                 logged(kJob + "My_Work calendar uploaded") && logged(kJob + "Empty calendar uploaded")));
    }));
    for (const QString& source : {work, myWork, empty}) {
        const QString name = QFileInfo(source).fileName();
        SCOPED_TRACE(name.toStdString());
        const QByteArray expected = CleanCalendarText(readBytes(source));
        EXPECT_EQ(readBytes(ftp->root() + QLatin1Char('/') + name), expected);
        EXPECT_EQ(readBytes(site + QLatin1Char('/') + name), expected);
        EXPECT_EQ(unixMode(site + QLatin1Char('/') + name), 0644);
    }
    EXPECT_EQ(readBytes(ftp->root() + QStringLiteral("/Empty.ics")), QByteArray("\n"));
    EXPECT_EQ(readBytes(site + QStringLiteral("/Work.ics")),
              QByteArray("BEGIN:VCALENDAR\nDESCRIPTION:a\n\tfolded\nEND:VCALENDAR\n"));
    EXPECT_FALSE(QFileInfo::exists(site + QStringLiteral("/Missing.ics")));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(now - 5000));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("3")), QString::number(now - 3000));
    EXPECT_TRUE(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("4")).isEmpty());

    const QList<testsupport::CapturedMail> mails = smtp.messages();
    ASSERT_EQ(mails.size(), 2);
    QStringList recipients = mails[0].rcptTo + mails[1].rcptTo;
    recipients.sort();
    EXPECT_EQ(recipients, QStringList({"a@x.test", "b@x.test", "c@x.test"}));
    for (const auto& mail : mails) {
        EXPECT_EQ(mail.mailFrom, QStringLiteral("daemon@x.test"));
        EXPECT_TRUE(mail.content.contains("Content-Transfer-Encoding: quoted-printable"));
    }

    if (log.available()) {
        // The pass's own lines, in their order; the results and the mail events come later.
        const QStringList pass = {kJob + "Work calendar changed",
                                  kJob + "My_Work calendar changed",
                                  kJob + "Empty calendar changed",
                                  kJob + "Email sent to a@x.test, b@x.test",
                                  kJob + "Work calendar changed and copied",
                                  kJob + "My_Work calendar changed and copied",
                                  kJob + "Empty calendar changed and copied",
                                  kJob + "Email sent to c@x.test,bad@x.test"};
        EXPECT_EQ(log.lines.mid(0, pass.size()), pass);
        EXPECT_TRUE(logged(kJob + "My_Work calendar uploaded"));
        const auto refused = std::find_if(log.lines.begin(), log.lines.end(), [](const QString& l) {
            return l.startsWith(QStringLiteral("Orrimo application: SMTP server error550: "));
        });
        EXPECT_NE(refused, log.lines.end());
        // Every line at the information level, from the daemon itself: the other program's line is not one.
        EXPECT_TRUE(std::all_of(log.priorities.begin(), log.priorities.end(), [](int p) { return p == 14; }));
        EXPECT_TRUE(std::all_of(log.pids.begin(), log.pids.end(), [&](int p) { return p == pid; }));
    }

    writeBytes(quitRequest(), "quit");
    EXPECT_EQ(waitForExit(pid), std::optional<int>(0));
    EXPECT_FALSE(QFileInfo::exists(quitRequest()));
    log.poll();
    if (log.available()) {
        EXPECT_EQ(log.lines.last(), kJob + "Soft quit");
        // The refused recipient was logged as the server's refusal, not also as a connection error.
        EXPECT_FALSE(std::any_of(log.lines.begin(), log.lines.end(), [](const QString& l) {
            return l.startsWith(QStringLiteral("Orrimo application: Connection error"));
        }));
    }
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("2")), QString::number(now - 4000));
}

// Start-ups that end at once, with status 0.
TEST_F(EndToEndTest, StartUpsThatEndAtOnce)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        QStringList lines;
    };
    const Case cases[] = {
        {"preferences file missing", [] { QFile::remove(prefsPath()); }, {}},
        {"no configuration",
         [this] {
             PrefsSetup setup;
             setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}}};
             writePrefs(setup);
         },
         {"Daemon Orrimo: No configs are found"}},
        // Whatever the file's log switch would say: it cannot be read.
        {"not a property list",
         [] { writeBytes(prefsPath(), "<plist>\n<string>x</string>\n"); },
         {"Daemon Orrimo: Preferences cannot be read: Not a plist file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        log.poll();
        log.lines.clear();
        const pid_t pid = startDaemon();
        EXPECT_EQ(waitForExit(pid, 10000), std::optional<int>(0));
        testsupport::drainEvents(100);
        log.poll();
        if (log.available()) {
            EXPECT_EQ(log.lines, c.lines);
        }
    }
}

// Without its private temporary folder (a symbolic link stands there, at the top or for the daemon's own folder)
// the daemon would run without its lock, its soft quit and its copies: it says why and ends before detaching,
// with status 0 as its other refused start-ups, and writes nothing through the link.
TEST_F(EndToEndTest, RefusedTemporaryFolderEndsTheStart)
{
    const QString site = publishWorkLocally();

    const QString top = home.cacheHome() + QStringLiteral("/Orrimo");
    const QString own = top + QStringLiteral("/tmp/Daemon Orrimo");
    for (const QString& linked : {top, own}) {
        SCOPED_TRACE(linked.toStdString());
        QFile::remove(top); // the link of the case before
        QDir(top).removeRecursively();
        QDir().mkpath(QFileInfo(linked).path());
        QTemporaryDir elsewhere;
        ASSERT_TRUE(QFile::link(elsewhere.path(), linked));
        log.poll();
        log.lines.clear();

        EXPECT_EQ(daemon.start(log), 0);
        EXPECT_TRUE(daemon.daemons().isEmpty());
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_FALSE(QFileInfo::exists(site + QStringLiteral("/Work.ics")));
        if (log.available()) {
            ASSERT_TRUE(waitFor([&] { return !log.lines.isEmpty(); }, 10000));
            EXPECT_EQ(log.lines, QStringList({QStringLiteral("Daemon Orrimo: The folder ") + linked +
                                              QStringLiteral(" is a symbolic link; it is not used")}));
        }
    }
}

// A "QuitDaemon" left from before is removed at start and does not stop the daemon; a second daemon started
// while one runs ends at once with status 0 and leaves a new request alone, which the first then honours.
TEST_F(EndToEndTest, StaleRequestAndSecondDaemon)
{
    const QString site = publishWorkLocally();
    writeBytes(quitRequest(), "quit");

    const pid_t first = startDaemon();
    // The first pass has published and saved its date.
    ASSERT_TRUE(waitFor([&] {
        return storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")) == QString::number(now - 5000);
    }));
    EXPECT_TRUE(QFileInfo::exists(site + QStringLiteral("/Work.ics")));
    EXPECT_FALSE(QFileInfo::exists(quitRequest()));
    EXPECT_FALSE(daemon.exitStatus(first).has_value());

    writeBytes(quitRequest(), "quit");
    const QByteArray prefsBefore = readBytes(prefsPath());
    log.poll();
    const qsizetype linesBefore = log.lines.size();
    EXPECT_EQ(daemon.start(log), 0);
    EXPECT_EQ(daemon.daemons(), QList<pid_t>{first});
    if (!daemon.exitStatus(first).has_value()) {
        EXPECT_TRUE(QFileInfo::exists(quitRequest()));
    }
    EXPECT_EQ(readBytes(prefsPath()), prefsBefore);

    EXPECT_EQ(waitForExit(first, 20000), std::optional<int>(0));
    log.poll();
    if (log.available()) {
        EXPECT_EQ(log.lines.mid(linesBefore), QStringList{kJob + "Soft quit"});
    }
}

// One daemon per user, after its private folder was removed: the daemon takes its lock again on the file it makes
// anew, so a daemon started afterwards ends at once; when a daemon started while the folder was gone holds the
// new lock, the first one ends at its watcher's next tick, with status 0, saying why, and the other goes on.
TEST_F(EndToEndTest, RemovedFolderLeavesOneDaemonRunning)
{
    publishWorkLocally();
    const QString folder = platform::SpecialFolder::Temporary().path();
    const QString lockFile = folder + QStringLiteral("/daemon.lock");

    const pid_t first = startDaemon();
    ASSERT_TRUE(waitFor([&] {
        return storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")) == QString::number(now - 5000);
    }));

    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(lockFile); }, 15000));
    EXPECT_EQ(daemon.start(log), 0);
    EXPECT_EQ(daemon.daemons(), QList<pid_t>{first});

    // Removed again just after the tick that took the lock again: the next daemon starts well before the next tick.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    const pid_t second = startDaemon();
    ASSERT_NE(second, first);
    EXPECT_EQ(waitForExit(first, 15000), std::optional<int>(0));
    EXPECT_FALSE(daemon.exitStatus(second).has_value());
    log.poll();
    if (log.available()) {
        QStringList firstLines;
        for (qsizetype i = 0; i < log.lines.size(); ++i)
            if (log.pids[i] == first && log.lines[i].startsWith(QStringLiteral("Daemon Orrimo: ")))
                firstLines.append(log.lines[i]);
        EXPECT_EQ(firstLines, QStringList({QStringLiteral("Daemon Orrimo: The lock file ") + lockFile +
                                               QStringLiteral(" was removed; the lock is taken again"),
                                           QStringLiteral("Daemon Orrimo: The lock file ") + lockFile +
                                               QStringLiteral(" is held by another process; this daemon ends")}));
    }
}

// A wrong FTP password: the failure line, and the file holds the failed-upload date (3 May 1965, at the
// start-up's time of day) right after the result.
TEST_F(EndToEndTest, WrongPasswordStoresTheFailedUploadDate)
{
    auto ftp = testsupport::FtpServerOnPort21(kFtpHost);
    ASSERT_TRUE(ftp->isRunning());
    publishWorkByFtp(kFtpHost, [](ConfigSetup& c) { c.password = QStringLiteral("wrong"); });

    const QDateTime started = QDateTime::currentDateTime();
    const pid_t pid = startDaemon();
    ASSERT_TRUE(waitFor([&] {
        const QString v = storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1"));
        return v.startsWith(u'-') && (!log.available() || logged(kJob + "Work calendar failed to be uploaded"));
    }));
    const QDateTime failed =
        QDateTime::fromSecsSinceEpoch(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")).toLongLong());
    EXPECT_EQ(failed.date(), QDate(1965, 5, 3));
    EXPECT_LE(qAbs(failed.time().secsTo(started.time())), 5);
    EXPECT_FALSE(QFileInfo::exists(ftp->root() + QStringLiteral("/Work.ics")));
    daemon.stop(pid);
}

// A soft quit asked while an upload is stalled waits for its result.
TEST_F(EndToEndTest, SoftQuitWaitsForAStalledUpload)
{
    testsupport::FtpTestServer::Options options;
    options.delays = {{QStringLiteral("STOR"), 13.0}};
    auto ftp = testsupport::FtpServerOnPort21(kFtpHost, options);
    ASSERT_TRUE(ftp->isRunning());
    publishWorkByFtp(kFtpHost, [](ConfigSetup& c) { c.timeout = 60; });

    const pid_t pid = startDaemon();
    ASSERT_TRUE(waitFor([&] { return ftp->transcript().join(u'\n').contains(QStringLiteral("STOR")); }));
    writeBytes(quitRequest(), "quit");
    const std::optional<int> status = waitForExit(pid, 40000);
    EXPECT_EQ(status, std::optional<int>(0));
    EXPECT_EQ(readBytes(ftp->root() + QStringLiteral("/Work.ics")), QByteArray("BEGIN:VCALENDAR\nEND:VCALENDAR\n"));
    log.poll();
    if (log.available()) {
        const qsizetype uploaded = log.lines.indexOf(kJob + "Work calendar uploaded");
        const qsizetype quit = log.lines.indexOf(kJob + "Soft quit");
        EXPECT_GE(uploaded, 0);
        EXPECT_GT(quit, uploaded);
    }
}

// A Local-mode folder that does not exist, and a mail server that cannot be reached.
TEST_F(EndToEndTest, MissingLocalFolderAndUnreachableMailServer)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    addCalendar(QStringLiteral("Work.ics"), now - 5000, "BEGIN:VCALENDAR\nEND:VCALENDAR\n");
    PrefsSetup setup;
    setup.smtpPort = closedPort;
    setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}}};
    ConfigSetup local = LocalConfig(home.path() + QStringLiteral("/No Such Folder"), QStringLiteral("T"));
    local.email = QStringLiteral("a@x.test");
    setup.configs = {local};
    writePrefs(setup);

    const pid_t pid = startDaemon();
    if (log.available()) {
        ASSERT_TRUE(waitForLine(kJob + "Connection error:103"));
        EXPECT_EQ(log.lines,
                  QStringList({kJob + "Work calendar changed", kJob + "Work calendar changed but I cannot copy it",
                               kJob + "Email sent to a@x.test", kJob + "Connection error:103"}));
    }
    ASSERT_TRUE(
        waitFor([&] { return storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")).startsWith(u'-'); }));
    EXPECT_FALSE(daemon.exitStatus(pid).has_value());
    daemon.stop(pid);
}

} // namespace

namespace {

// The temporary files of copies beside `name` in `folder`.
QStringList copyLeftovers(const QString& folder, const QString& name)
{
    const QRegularExpression form(QStringLiteral("^\\.") + QRegularExpression::escape(name) +
                                  QStringLiteral("\\.orrimo-save-[0-9a-f]{16}$"));
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(form);
}

} // namespace

// A Local-mode daemon killed (SIGKILL) in the middle of its copy into the published folder, at a different point each
// start: its reads of the upload copy it publishes are held (support/held_reads.h) from the moment the copy's
// temporary file beside the published file holds none, half, or all of the calendar, so that the kill always falls
// after that file was made and before its rename, whatever the machine's load. Each start's copy removes what the
// killed copy before it left, so once a pass has run no temporary file of the calendar is left for the web server to
// serve, and the published file is whole.
TEST_F(EndToEndTest, DaemonKilledDuringLocalCopiesLeavesNoTemporaryFilesAfterTheNextPass)
{
    QByteArray big = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; big.size() < 2 * 1024 * 1024; ++i)
        big += "SUMMARY:event " + QByteArray::number(i) + " with some text to make the line longer\r\n";
    big += "END:VCALENDAR\r\n";
    addCalendar(QStringLiteral("c1.ics"), now - 5000, big);
    const QString site = home.path() + QStringLiteral("/Site");
    QDir().mkpath(site);
    PrefsSetup setup;
    setup.onlyModified = false; // every pass copies the calendar again
    setup.calendars = {{calendars, QStringLiteral("c1.ics"), QStringLiteral("c1"), {}}};
    setup.configs = {LocalConfig(site, QStringLiteral("T"))};
    writePrefs(setup);
    const QByteArray expected = CleanCalendarText(big);
    // The daemon's upload copies, which its Local-mode copy reads.
    const QString copies = platform::SpecialFolder::ProgramTemporary(orrimo::daemon::kDaemonFolderName).path();
    const QString published = site + QStringLiteral("/c1.ics");

    for (const qint64 writtenAtKill : {qint64(0), qint64(expected.size() / 2), qint64(expected.size())}) {
        SCOPED_TRACE(writtenAtKill);
        const QStringList before = copyLeftovers(site, QStringLiteral("c1.ics"));
        const auto newLeftover = [&]() -> QString {
            for (const QString& name : copyLeftovers(site, QStringLiteral("c1.ics")))
                if (!before.contains(name))
                    return site + QLatin1Char('/') + name;
            return QString();
        };
        testsupport::HeldReads hold(copies, [&] {
            const QString leftover = newLeftover();
            return !leftover.isEmpty() && QFileInfo(leftover).size() >= writtenAtKill;
        });
        ASSERT_TRUE(hold.watching()) << hold.error().toStdString();
        const platform::FileIdentity publishedBefore = platform::IdentityAt(published);

        const pid_t pid = startDaemon();
        ASSERT_TRUE(waitFor([&] { return hold.holding(); })) << "the daemon's copy was not caught";
        // The kill falls in the copy's read of the upload copy.
        EXPECT_EQ(testsupport::FileBeingRead(pid), QFileInfo(copies + QStringLiteral("/c1.ics")).canonicalFilePath());
        daemon.stop(pid);
        const QString leftover = newLeftover();
        ASSERT_FALSE(leftover.isEmpty());
        const QByteArray written = readBytes(leftover);
        EXPECT_GE(written.size(), writtenAtKill);
        EXPECT_TRUE(expected.startsWith(written));
        EXPECT_EQ(platform::IdentityAt(published), publishedBefore);
    }

    const pid_t pid = startDaemon();
    ASSERT_TRUE(waitFor(
        [&] { return copyLeftovers(site, QStringLiteral("c1.ics")).isEmpty() && readBytes(published) == expected; }));
    daemon.stop(pid);
    EXPECT_EQ(QDir(site).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("c1.ics")});
}
