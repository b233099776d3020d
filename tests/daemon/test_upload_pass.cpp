// The upload pass called directly on real files: deliveries by Local mode and by FTP (pyftpdlib on port 21 of
// 127.0.11.2), the stored dates in the preferences file across several passes, and the main application's edits
// made while the daemon holds the file.
#include "common/calendar_copy.h"
#include "daemon/date_store.h"
#include "daemon/settings_load.h"
#include "daemon/upload_pass.h"
#include "daemon_fixture.h"
#include "platform/files/file_times.h"
#include "support/file_time.h"
#include "support/ftp_test_server.h"
#include "support/umask_scope.h"
#include "support/wait.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace daemontest;
using namespace orrimo::daemon;

namespace {

const QString kJob = QStringLiteral("Orrimo application: ");

class UploadPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        calendars = home.path() + QStringLiteral("/Calendars/");
        now = QDateTime::currentSecsSinceEpoch();
    }

    // A calendar file with CR LF lines and a TAB-folded line, dated `seconds`.
    QString addCalendar(const QString& name, qint64 seconds, const QByteArray& text = QByteArray())
    {
        const QString path = calendars + name;
        writeBytes(path, text.isEmpty()
                             ? "BEGIN:VCALENDAR\r\nSUMMARY:" + name.toUtf8() + "\r\n\tfolded\r\nEND:VCALENDAR\r\n"
                             : text);
        setModificationTime(path, seconds);
        return path;
    }

    void load(DaemonHarness& h) { ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded); }

    // `count` calendars, each published by two configurations on `server`, to its folders /a and /b; gives their paths.
    QStringList publishToTwoFolders(const testsupport::FtpTestServer& server, int count)
    {
        QDir().mkpath(server.root() + QStringLiteral("/a"));
        QDir().mkpath(server.root() + QStringLiteral("/b"));
        PrefsSetup setup;
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Cal%1").arg(i);
            paths << addCalendar(name + QStringLiteral(".ics"), now - 5000 - i);
            setup.calendars.append({calendars, name + QStringLiteral(".ics"), name, {}});
        }
        ConfigSetup a;
        a.server = server.host();
        a.path = QStringLiteral("/a");
        a.marks = QString(count, QLatin1Char('T'));
        ConfigSetup b = a;
        b.path = QStringLiteral("/b");
        setup.configs = {a, b};
        writePrefs(setup);
        return paths;
    }

    // Every calendar of publishToTwoFolders arrived in both folders, was logged as uploaded twice, and has its date.
    void expectEveryCalendarInBothFolders(const testsupport::FtpTestServer& server, const QStringList& paths)
    {
        for (int i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(i);
            const QString name = QStringLiteral("/Cal%1.ics").arg(i);
            const QByteArray expected = CleanCalendarText(readBytes(paths[i]));
            EXPECT_EQ(readBytes(server.root() + QStringLiteral("/a") + name), expected);
            EXPECT_EQ(readBytes(server.root() + QStringLiteral("/b") + name), expected);
            EXPECT_EQ(log.count(kJob + QStringLiteral("Cal%1 calendar uploaded").arg(i)), 2);
            EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QString::number(i + 1)),
                      QString::number(now - 5000 - i));
        }
    }

    testsupport::UmaskScope mask{022};
    testsupport::TempHome home;
    LogRecorder log;
    QString calendars;
    qint64 now = 0;
};

// One copy and one "changed" line per calendar, one delivery per configuration that marks it; the next pass
// (after a reload of the preferences) finds it unchanged; a new time delivers it again.
TEST_F(UploadPassTest, LocalModeAcrossPassesDeliversOnlyChangedCalendars)
{
    const QString work = addCalendar(QStringLiteral("Work.ics"), now - 5000);
    addCalendar(QStringLiteral("Home.ics"), now - 4000);
    const QString siteA = home.path() + QStringLiteral("/Site A");
    const QString siteB = home.path() + QStringLiteral("/Site B");
    QDir().mkpath(siteA);
    QDir().mkpath(siteB);
    PrefsSetup setup;
    setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}},
                       {calendars, QStringLiteral("Home.ics"), QStringLiteral("Home"), {}}};
    ConfigSetup a = LocalConfig(siteA, QStringLiteral("TF"));
    ConfigSetup b = a;
    b.path = siteB;
    b.marks = QStringLiteral("T"); // shorter than the calendar list: Home is not published here
    setup.configs = {a, b};
    writePrefs(setup);

    DaemonHarness h;
    load(h);
    RunUploadPass(h.g);

    const QByteArray expected = CleanCalendarText(readBytes(work));
    EXPECT_EQ(readBytes(siteA + QStringLiteral("/Work.ics")), expected);
    EXPECT_EQ(readBytes(siteB + QStringLiteral("/Work.ics")), expected);
    EXPECT_FALSE(QFileInfo::exists(siteA + QStringLiteral("/Home.ics")));
    EXPECT_EQ(unixMode(siteA + QStringLiteral("/Work.ics")), 0644);
    EXPECT_EQ(log.count(kJob + QStringLiteral("Work calendar changed")), 1);
    EXPECT_EQ(log.count(kJob + QStringLiteral("Work calendar changed and copied")), 2);
    EXPECT_TRUE(log.contains(kJob + QStringLiteral("Home calendar changed")));
    // The date step stores every calendar whose file exists, published or not.
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(now - 5000));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("2")), QString::number(now - 4000));
    EXPECT_EQ(unixMode(prefsPath()), 0600);

    log.lines.clear();
    markPrefsChanged();
    RunUploadPass(h.g);
    EXPECT_EQ(log.lines, QStringList({kJob + QStringLiteral("Preferences have been changed"),
                                      kJob + QStringLiteral("Work calendar unchanged"),
                                      kJob + QStringLiteral("Work calendar unchanged")}));

    log.lines.clear();
    writeBytes(work, "BEGIN:VCALENDAR\nSUMMARY:moved\nEND:VCALENDAR\n");
    setModificationTime(work, now - 100);
    RunUploadPass(h.g);
    EXPECT_EQ(log.count(kJob + QStringLiteral("Work calendar changed")), 1);
    EXPECT_EQ(log.count(kJob + QStringLiteral("Work calendar changed and copied")), 2);
    EXPECT_EQ(readBytes(siteB + QStringLiteral("/Work.ics")),
              QByteArray("BEGIN:VCALENDAR\nSUMMARY:moved\nEND:VCALENDAR\n"));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(now - 100));
    EXPECT_EQ(h.quitStatus, -100);
}

// A Local-mode copy that fails leaves the calendar due: its stored date becomes the failed-upload date, in the
// file too, so the pass after the folder came back delivers it although the file did not change.
TEST_F(UploadPassTest, FailedLocalCopyIsDeliveredByALaterPass)
{
    const QString work = addCalendar(QStringLiteral("Work.ics"), now - 5000);
    const QString site = home.path() + QStringLiteral("/Not yet");
    PrefsSetup setup;
    setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}}};
    ConfigSetup c = LocalConfig(site, QStringLiteral("T"));
    setup.configs = {c};
    writePrefs(setup);

    DaemonHarness h;
    load(h);
    RunUploadPass(h.g);
    EXPECT_TRUE(log.contains(kJob + QStringLiteral("Work calendar changed but I cannot copy it")));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(h.g.dt.TotalSeconds()));
    EXPECT_LT(h.g.dt.TotalSeconds(), 0); // 1965, before the epoch

    QDir().mkpath(site);
    log.lines.clear();
    markPrefsChanged();
    RunUploadPass(h.g);
    EXPECT_TRUE(log.contains(kJob + QStringLiteral("Preferences have been changed")));
    EXPECT_TRUE(log.contains(kJob + QStringLiteral("Work calendar changed and copied")));
    EXPECT_EQ(readBytes(site + QStringLiteral("/Work.ics")), CleanCalendarText(readBytes(work)));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(now - 5000));
}

// A Local folder that holds the calendar under its own upload name: publishing would rewrite the calendar and
// change its time, so that every pass found it changed and published (and mailed) it again. The copy fails each
// pass, and the calendar keeps its bytes and its time.
TEST_F(UploadPassTest, TheCalendarItselfIsNeverTheDestination)
{
    const QByteArray text = "BEGIN:VCALENDAR\r\nSUMMARY:mine\r\nEND:VCALENDAR\r\n";
    const QString work = addCalendar(QStringLiteral("Work.ics"), now - 5000, text);
    PrefsSetup setup;
    setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}}};
    setup.configs = {LocalConfig(calendars, QStringLiteral("T"))};
    writePrefs(setup);

    DaemonHarness h;
    load(h);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        log.lines.clear();
        markPrefsChanged(pass + 1);
        RunUploadPass(h.g);
        EXPECT_TRUE(log.contains(kJob + QStringLiteral("Work calendar changed but I cannot copy it")));
        EXPECT_FALSE(log.contains(kJob + QStringLiteral("Work calendar changed and copied")));
        EXPECT_EQ(readBytes(work), text);
        EXPECT_EQ(modificationTime(work), now - 5000);
        EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")),
                  QString::number(h.g.dt.TotalSeconds()));
    }
}

// A failed FTP upload's date reaches the file with its result, so the pass after a reload delivers the calendar
// again; that upload's success stores the calendar's date, whatever the last outcome was when the pass started, and
// the next pass finds it unchanged.
TEST_F(UploadPassTest, FailedFtpUploadIsRetriedAfterAReload)
{
    auto server = testsupport::FtpServerOnPort21(QStringLiteral("127.0.11.2"));
    ASSERT_TRUE(server->isRunning());

    const QString work = addCalendar(QStringLiteral("My_Work.ics"), now - 5000);
    PrefsSetup setup;
    setup.calendars = {{calendars, QStringLiteral("My_Work.ics"), QStringLiteral("My_Work"), {}}};
    ConfigSetup c;
    c.server = server->host();
    c.path = QStringLiteral("/");
    c.password = QStringLiteral("wrong");
    c.marks = QStringLiteral("T");
    setup.configs = {c};
    writePrefs(setup);

    DaemonHarness h;
    load(h);
    RunUploadPass(h.g);
    EXPECT_EQ(h.g.fichierencours, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return h.g.fichierencours == 0; }, 30000));
    EXPECT_TRUE(log.contains(kJob + QStringLiteral("My_Work calendar failed to be uploaded")));
    EXPECT_FALSE(h.g.networkavailable);
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(h.g.dt.TotalSeconds()));

    // The user corrects the password in the main application, which saves the file.
    editPrefs([](plistDict& r) { r.child(QStringLiteral("Password"))->SetString(QStringLiteral("1"), "secret"); });
    markPrefsChanged();
    log.lines.clear();
    RunUploadPass(h.g);
    ASSERT_TRUE(testsupport::waitUntil([&] { return h.g.fichierencours == 0; }, 30000));
    EXPECT_TRUE(log.contains(kJob + QStringLiteral("My_Work calendar uploaded")));
    EXPECT_TRUE(h.g.networkavailable);
    EXPECT_EQ(readBytes(server->root() + QStringLiteral("/My_Work.ics")), CleanCalendarText(readBytes(work)));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(now - 5000));

    log.lines.clear();
    RunUploadPass(h.g);
    EXPECT_EQ(h.g.fichierencours, 0);
    EXPECT_TRUE(log.contains(kJob + QStringLiteral("My_Work calendar unchanged")));
}

// The daemon writes into the file only the dates it set, and only onto the calendar it set them for: edits the
// main application saved meanwhile (a reordered calendar list, other keys) stay, and keys the daemon's readers
// created with defaults never reach the file.
TEST_F(UploadPassTest, SaveKeepsTheMainApplicationsEdits)
{
    addCalendar(QStringLiteral("A.ics"), now - 5000);
    addCalendar(QStringLiteral("B.ics"), now - 4000);
    addCalendar(QStringLiteral("C.ics"), now - 3000);
    const QString site = home.path() + QStringLiteral("/Site");
    QDir().mkpath(site);
    PrefsSetup setup;
    setup.calendars = {{calendars, QStringLiteral("A.ics"), QStringLiteral("A"), QStringLiteral("11")},
                       {calendars, QStringLiteral("B.ics"), QStringLiteral("B"), QStringLiteral("22")},
                       {calendars, QStringLiteral("C.ics"), QStringLiteral("C"), QStringLiteral("33")}};
    ConfigSetup c = LocalConfig(site, QStringLiteral("TTT"));
    setup.configs = {c};
    writePrefs(setup);

    DaemonHarness h;
    load(h);
    // While the daemon holds the settings, the main application swaps calendars 1 and 2 (and their dates),
    // changes the period and renames the configuration. The edit lands after the pass's reload test.
    editPrefs([](plistDict& r) {
        r.child(QStringLiteral("CalendarFile"))->SetString(QStringLiteral("1"), QStringLiteral("B.ics"));
        r.child(QStringLiteral("CalendarFile"))->SetString(QStringLiteral("2"), QStringLiteral("A.ics"));
        r.child(QStringLiteral("CalendarDate"))->SetString(QStringLiteral("1"), QStringLiteral("22"));
        r.child(QStringLiteral("CalendarDate"))->SetString(QStringLiteral("2"), QStringLiteral("11"));
        r.SetInteger(QStringLiteral("UploadTime"), 45);
        r.child(QStringLiteral("ConfigName"))->SetString(QStringLiteral("1"), QStringLiteral("Renamed"));
    });
    h.g.mddate = platform::IdentityAt(prefsPath()); // as if the daemon had read it just before the edit
    RunUploadPass(h.g);

    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QStringLiteral("22"));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("2")), QStringLiteral("11"));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("3")), QString::number(now - 3000));
    EXPECT_EQ(storedValue(QStringLiteral("ConfigName"), QStringLiteral("1")), QStringLiteral("Renamed"));
    plist file{platform::FolderItem(prefsPath())};
    EXPECT_EQ(file.root->GetInteger(QStringLiteral("UploadTime"), 0), 45);
    for (const char* key : {"UseAdmin", "Email_Message", "Encoding", "SMTP_Server"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(file.root->Exists(QString::fromLatin1(key)));
    }
}

// A "CalendarDate" entry stored with another type is replaced by the string the daemon writes.
TEST_F(UploadPassTest, DateOfAnotherTypeIsReplaced)
{
    addCalendar(QStringLiteral("A.ics"), now - 5000);
    const QString site = home.path() + QStringLiteral("/Site");
    QDir().mkpath(site);
    PrefsSetup setup;
    setup.calendars = {{calendars, QStringLiteral("A.ics"), QStringLiteral("A"), {}}};
    ConfigSetup c = LocalConfig(site, QStringLiteral("T"));
    setup.configs = {c};
    writePrefs(setup);
    editPrefs([](plistDict& r) { r.child(QStringLiteral("CalendarDate"))->SetInteger(QStringLiteral("1"), 7); });

    DaemonHarness h;
    load(h);
    RunUploadPass(h.g);
    plist file{platform::FolderItem(prefsPath())};
    EXPECT_EQ(file.root->child(QStringLiteral("CalendarDate"))->GetType(QStringLiteral("1")), QStringLiteral("string"));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(now - 5000));
}

// Many calendars for two configurations on one server that accepts only four sessions at once from a client (a
// fifth gets 421): the pass starts them a few at a time, so every calendar arrives in both folders, every upload is
// logged as such and the last outcome is a success.
TEST_F(UploadPassTest, ManyCalendarsToAServerThatLimitsSessionsPerClient)
{
    testsupport::FtpTestServer::Options limited;
    limited.maxSessionsPerClient = 4;
    auto server = testsupport::FtpServerOnPort21(QStringLiteral("127.0.97.2"), limited);
    ASSERT_TRUE(server->isRunning());
    constexpr int kCount = 30;
    const QStringList paths = publishToTwoFolders(*server, kCount);

    DaemonHarness h;
    load(h);
    RunUploadPass(h.g);
    EXPECT_EQ(h.g.fichierencours, 2 * kCount);
    ASSERT_TRUE(testsupport::waitUntil([&] { return h.g.fichierencours == 0; }, 60000)) << h.g.fichierencours;
    EXPECT_TRUE(h.g.networkavailable);
    expectEveryCalendarInBothFolders(*server, paths);
}

// Fault: a server that allows one session per client, and frees a session's place only a while after its end (its
// process still counted), refused the session the pass started right after each one ended; with none other running
// that refusal was final, and a pass delivered a few calendars. Now one pass delivers every calendar of two
// configurations, each upload logged as such and each date stored.
TEST_F(UploadPassTest, EveryCalendarReachesAOneSessionServerThatFreesItsPlaceLateInOnePass)
{
    testsupport::FtpTestServer::Options limited;
    limited.maxSessionsPerClient = 1;
    limited.placeReleaseDelay = 0.3;
    limited.refusal = QStringLiteral("421 There are too many connections from your internet address.");
    auto server = testsupport::FtpServerOnPort21(QStringLiteral("127.0.97.9"), limited);
    ASSERT_TRUE(server->isRunning());
    const QStringList paths = publishToTwoFolders(*server, 20);

    DaemonHarness h;
    load(h);
    RunUploadPass(h.g);
    ASSERT_TRUE(testsupport::waitUntil([&] { return h.g.fichierencours == 0; }, 240000)) << h.g.fichierencours;
    EXPECT_TRUE(h.g.networkavailable);
    expectEveryCalendarInBothFolders(*server, paths);
}

// The period set at the end of a pass: the stored minutes held between 1 and 35,000.
TEST(UploadPeriod, StoredMinutesAreHeldInRange)
{
    const struct
    {
        int minutes;
        int ms;
    } cases[] = {{30, 1800000}, {1, 60000}, {0, 60000}, {-5, 60000}, {35000, 2100000000}, {99999, 2100000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        EXPECT_EQ(UploadPeriodMs(c.minutes), c.ms);
    }
}

} // namespace

// A calendar written again within the second its copy was made keeps its stored date: it stays due, and the next
// pass copies and delivers what was written after the copy. (The file is dated ahead of the clock, so that its
// second has surely not passed when the copy ends; the second write lands later within that same second.)
TEST_F(UploadPassTest, AWriteInTheSecondOfTheCopyIsDeliveredByTheNextPass)
{
    const QString work = addCalendar(QStringLiteral("Work.ics"), now - 5000);
    const qint64 second = platform::FileClockSeconds() + 100;
    ASSERT_TRUE(testsupport::setModificationStamp(work, second, 200000000));
    const QString site = home.path() + QStringLiteral("/Site");
    QDir().mkpath(site);
    PrefsSetup setup;
    setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), QString::number(now - 5000)}};
    setup.configs = {LocalConfig(site, QStringLiteral("T"))};
    writePrefs(setup);

    DaemonHarness h;
    load(h);
    RunUploadPass(h.g);
    EXPECT_EQ(readBytes(site + QStringLiteral("/Work.ics")), CleanCalendarText(readBytes(work)));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(now - 5000));

    const QByteArray later = "BEGIN:VCALENDAR\r\nSUMMARY:later\r\nEND:VCALENDAR\r\n";
    writeBytes(work, later);
    ASSERT_TRUE(testsupport::setModificationStamp(work, second, 700000000));
    log.lines.clear();
    RunUploadPass(h.g);
    EXPECT_EQ(readBytes(site + QStringLiteral("/Work.ics")), CleanCalendarText(later));
    EXPECT_EQ(log.count(kJob + QStringLiteral("Work calendar changed and copied")), 1)
        << log.lines.join(u'|').toStdString();
}

// An editor saves by writing a new file and renaming it over the calendar, twice within one second, and a pass
// copies the first file between the two: the second brings a time within the second the pass stored, and the date
// alone says nothing changed. The next pass sees another file than the one it copied (another inode, or the same
// one rewritten at another nanosecond) and copies and delivers it afresh; the pass after that finds it unchanged.
TEST_F(UploadPassTest, CalendarReplacedWithinTheSecondOfItsCopyIsDeliveredByTheNextPass)
{
    const QByteArray second = "BEGIN:VCALENDAR\r\nSUMMARY:second\r\nEND:VCALENDAR\r\n";
    const QByteArray first = "BEGIN:VCALENDAR\r\nSUMMARY:first!\r\nEND:VCALENDAR\r\n"; // the same size
    const struct
    {
        const char* name;
        bool renamed; // a new file renamed over the calendar, or the same file rewritten in place
        long nanoseconds;
    } cases[] = {{"renamed over it, same time to the nanosecond", true, 100000000},
                 {"renamed over it, later in the same second", true, 900000000},
                 {"rewritten in place, later in the same second", false, 900000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome caseHome;
        const QString folder = caseHome.path() + QStringLiteral("/Calendars/");
        const QString work = folder + QStringLiteral("Work.ics");
        const qint64 dated = now - 5000;
        writeBytes(work, first);
        ASSERT_TRUE(testsupport::setModificationStamp(work, dated, 100000000));
        const QString site = caseHome.path() + QStringLiteral("/Site");
        QDir().mkpath(site);
        PrefsSetup setup;
        setup.calendars = {{folder, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}}};
        setup.configs = {LocalConfig(site, QStringLiteral("T"))};
        writePrefs(setup);

        DaemonHarness h;
        load(h);
        RunUploadPass(h.g);
        ASSERT_EQ(readBytes(site + QStringLiteral("/Work.ics")), CleanCalendarText(first));
        ASSERT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(dated));

        if (c.renamed) {
            const QString saved = folder + QStringLiteral(".Work.ics.new");
            writeBytes(saved, second);
            ASSERT_TRUE(testsupport::setModificationStamp(saved, dated, c.nanoseconds));
            ASSERT_EQ(::rename(QFile::encodeName(saved).constData(), QFile::encodeName(work).constData()), 0);
        } else {
            writeBytes(work, second);
            ASSERT_TRUE(testsupport::setModificationStamp(work, dated, c.nanoseconds));
        }
        log.lines.clear();
        RunUploadPass(h.g);
        EXPECT_EQ(readBytes(site + QStringLiteral("/Work.ics")), CleanCalendarText(second));
        EXPECT_EQ(log.count(kJob + QStringLiteral("Work calendar changed and copied")), 1)
            << log.lines.join(u'|').toStdString();

        log.lines.clear();
        RunUploadPass(h.g);
        EXPECT_EQ(log.count(kJob + QStringLiteral("Work calendar unchanged")), 1) << log.lines.join(u'|').toStdString();
        EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(dated));
    }
}

// The main application saves a new Path within the second the daemon last read the preferences file (the same
// whole second, the same size): the next pass reloads and publishes to the new folder, whether the file was
// replaced (another inode, even with the very same time) or rewritten in place at another nanosecond.
TEST_F(UploadPassTest, PreferencesSavedInTheSecondOfTheirReadAreReloaded)
{
    const struct
    {
        const char* name;
        bool renamed;
        bool sameNanoseconds;
    } cases[] = {{"replaced, the same time to the nanosecond", true, true},
                 {"replaced, later in the same second", true, false},
                 {"rewritten in place, later in the same second", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome caseHome;
        const QString folder = caseHome.path() + QStringLiteral("/Calendars/");
        writeBytes(folder + QStringLiteral("Work.ics"), "BEGIN:VCALENDAR\nEND:VCALENDAR\n");
        setModificationTime(folder + QStringLiteral("Work.ics"), now - 5000);
        const QString siteA = caseHome.path() + QStringLiteral("/Site A");
        const QString siteB = caseHome.path() + QStringLiteral("/Site B");
        QDir().mkpath(siteA);
        QDir().mkpath(siteB);
        PrefsSetup setup;
        setup.onlyModified = false; // every pass delivers every marked calendar
        setup.calendars = {{folder, QStringLiteral("Work.ics"), QStringLiteral("Work"), QString::number(now - 5000)}};
        setup.configs = {LocalConfig(siteA, QStringLiteral("T"))};
        writePrefs(setup);

        DaemonHarness h;
        load(h);
        RunUploadPass(h.g);
        ASSERT_TRUE(QFileInfo::exists(siteA + QStringLiteral("/Work.ics")));
        const platform::FileIdentity read = h.g.mddate;
        ASSERT_TRUE(read.exists);

        // The new file differs from the one read only in the folder's last letter.
        QByteArray bytes = readBytes(prefsPath());
        bytes.replace(QFile::encodeName(siteA), QFile::encodeName(siteB));
        if (c.renamed) {
            writeBytes(prefsPath() + QStringLiteral(".new"), bytes);
            const QString saved = prefsPath() + QStringLiteral(".new");
            ASSERT_EQ(::rename(QFile::encodeName(saved).constData(), QFile::encodeName(prefsPath()).constData()), 0);
        } else {
            writeBytes(prefsPath(), bytes);
        }
        const long nanoseconds =
            c.sameNanoseconds ? long(read.time.nanoseconds) : long((read.time.nanoseconds + 500000000) % 1000000000);
        ASSERT_TRUE(testsupport::setModificationStamp(prefsPath(), read.time.seconds, nanoseconds));
        ASSERT_EQ(platform::IdentityAt(prefsPath()).size, read.size);

        log.lines.clear();
        RunUploadPass(h.g);
        EXPECT_TRUE(log.contains(kJob + QStringLiteral("Preferences have been changed")))
            << log.lines.join(u'|').toStdString();
        EXPECT_TRUE(QFileInfo::exists(siteB + QStringLiteral("/Work.ics")));
    }
}
