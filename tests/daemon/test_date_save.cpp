// The daemon's save of an upload date onto a disk that is really full (a small tmpfs holding the preferences
// folder): the file keeps every byte, the failure is logged, and the date stays marked for the next save, which
// every pass tries. And its save onto the file it last read, which the next pass takes for no change.
#include "daemon/date_store.h"
#include "daemon/settings_load.h"
#include "daemon/upload_pass.h"
#include "daemon/uploads_in_flight.h"
#include "daemon_fixture.h"
#include "ftp/ftp_session.h"
#include "platform/binaryplist/binary_plist.h"
#include "support/full_file_system.h"
#include "support/qt_printers.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace daemontest;
using namespace orrimo::daemon;

namespace {

const QString kJob = QStringLiteral("Orrimo application: ");

// Hands `session` over as calendar 0's only upload of a new pass, which then ends.
void handOver(Globals& g, FTPSessionClass& session, const QString& folder, const QString& file)
{
    UploadRecord record;
    record.calendar = 0;
    record.folder = folder;
    record.file = file;
    record.pass = g.uploadDates.BeginPass();
    ExpectUploadResult(g, session, record, 500, true, {});
    g.uploadDates.EndPass(record.pass, 0);
}

} // namespace

TEST(DateSave, OntoAFullDiskIsLoggedAndKeepsTheFile)
{
    testsupport::TempHome home;
    testsupport::FullFileSystem disk(QFileInfo(prefsPath()).path());
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    PrefsSetup setup;
    setup.calendars = {{QStringLiteral("/cal/"), QStringLiteral("A.ics"), QStringLiteral("A"), QStringLiteral("100")}};
    ConfigSetup c;
    c.password = QStringLiteral("kept secret");
    c.marks = QStringLiteral("T");
    setup.configs = {c};
    writePrefs(setup);
    const QByteArray before = readBytes(prefsPath());
    ASSERT_TRUE(before.contains("kept secret"));

    LogRecorder log;
    DaemonHarness h;
    ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
    disk.fill();

    // A failed upload (its calendar's and its pass's only one) stores the failed-upload date at once, through the
    // program's own receiver.
    auto session = FTPSessionClass::Create(QStringLiteral("0"));
    session->ID = QStringLiteral("A_0");
    ASSERT_NE(dynamic_cast<orrimo::daemon::FTPStatusClass*>(session->FTPStatusInstance.get()), nullptr);
    handOver(h.g, *session, QStringLiteral("/cal/"), QStringLiteral("A.ics"));
    session->FTPStatusInstance->Error_FTP(QStringLiteral("Error: 530 Login incorrect."));

    EXPECT_EQ(readBytes(prefsPath()), before);
    const QStringList failures = log.lines.filter(QStringLiteral("Preferences cannot be saved"));
    ASSERT_EQ(failures.size(), 1) << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Daemon Orrimo: Preferences cannot be saved: ")));
    EXPECT_TRUE(failures[0].endsWith(QStringLiteral(": No space left on device")));
    EXPECT_EQ(h.g.unsavedDates.size(), 1u);

    // Room again: the next save writes the date.
    disk.release();
    EXPECT_TRUE(SaveUploadDates(h.g));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(h.g.dt.TotalSeconds()));
    EXPECT_EQ(storedValue(QStringLiteral("Password"), QStringLiteral("1")), QStringLiteral("kept secret"));
}

// A date whose save failed is written by the next pass that finds room, even one that uploads nothing (the
// calendar's file is gone), and not only at the soft quit: a daemon killed in between keeps it on disk.
TEST(DateSave, FailedSaveIsTriedAgainAtEveryPass)
{
    testsupport::TempHome home;
    testsupport::FullFileSystem disk(QFileInfo(prefsPath()).path());
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    PrefsSetup setup;
    setup.calendars = {
        {home.path() + QStringLiteral("/"), QStringLiteral("Gone.ics"), QStringLiteral("Gone"), QStringLiteral("100")}};
    ConfigSetup c;
    c.marks = QStringLiteral("T");
    setup.configs = {c};
    writePrefs(setup);

    LogRecorder log;
    DaemonHarness h;
    ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
    disk.fill();
    auto session = FTPSessionClass::Create(QStringLiteral("0"));
    session->ID = QStringLiteral("Gone_0");
    ASSERT_NE(dynamic_cast<orrimo::daemon::FTPStatusClass*>(session->FTPStatusInstance.get()), nullptr);
    handOver(h.g, *session, home.path() + QStringLiteral("/"), QStringLiteral("Gone.ics"));
    session->FTPStatusInstance->Error_FTP(QStringLiteral("Error: 421 Timeout."));
    const QString failed = QString::number(h.g.dt.TotalSeconds());

    // Still full: the pass tries, fails, says so and keeps the date marked.
    RunUploadPass(h.g);
    EXPECT_EQ(log.lines.filter(QStringLiteral("Preferences cannot be saved")).size(), 2);
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QStringLiteral("100"));
    EXPECT_EQ(h.g.unsavedDates.size(), 1u);

    disk.release();
    RunUploadPass(h.g);
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), failed);
    EXPECT_TRUE(h.g.unsavedDates.empty());
    EXPECT_EQ(h.quitStatus, -100);
}

// A pass that saved its dates onto the preferences file it last read (an XML file, a binary one, one reached through a
// symbolic link) is followed by a pass that logs no change and keeps its settings. A save onto a file that another
// program saved after the daemon read it leaves that change to the next pass, which reloads it.
TEST(DateSave, OntoTheFileLastReadIsNoChangeOfThePreferences)
{
    const auto makeBinary = [] {
        QByteArray binary;
        QString error;
        ASSERT_TRUE(platform::binaryplist::XmlToBinary(readBytes(prefsPath()), &binary, &error)) << qPrintable(error);
        writeBytes(prefsPath(), binary);
    };
    const auto putBehindALink = [] {
        const QString target = QFileInfo(prefsPath()).path() + QStringLiteral("/Elsewhere/Orrimo.plist");
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QFile::rename(prefsPath(), target));
        ASSERT_TRUE(QFile::link(target, prefsPath()));
    };
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto passSaves = [](DaemonHarness& h, qint64) { RunUploadPass(h.g); };
    const auto saveAfterAnotherProgramsSave = [](DaemonHarness& h, qint64 date) {
        SetStoredDate(h.g, 0, double(date));
        editPrefs([](plistDict& r) {
            r.child(QStringLiteral("ConfigName"))->SetString(QStringLiteral("1"), QStringLiteral("Renamed"));
        });
        ASSERT_TRUE(SaveUploadDates(h.g));
    };
    const struct
    {
        const char* name;
        std::function<void()> form;
        std::function<void(DaemonHarness&, qint64 date)> save;
        bool otherProgramSaved;
    } cases[] = {{"XML file", {}, passSaves, false},
                 {"binary file", makeBinary, passSaves, false},
                 {"through a symbolic link", putBehindALink, passSaves, false},
                 {"another program saved after the read", {}, saveAfterAnotherProgramsSave, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome home;
        const QString calendars = home.path() + QStringLiteral("/Calendars/");
        writeBytes(calendars + QStringLiteral("Work.ics"), "BEGIN:VCALENDAR\nEND:VCALENDAR\n");
        setModificationTime(calendars + QStringLiteral("Work.ics"), now - 5000);
        const QString site = home.path() + QStringLiteral("/Site");
        QDir().mkpath(site);
        PrefsSetup setup;
        setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}}};
        setup.configs = {LocalConfig(site, QStringLiteral("T"))};
        writePrefs(setup);
        if (c.form)
            c.form();

        LogRecorder log;
        DaemonHarness h;
        ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
        c.save(h, now - 5000);
        ASSERT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(now - 5000));

        log.lines.clear();
        RunUploadPass(h.g);
        const QString unchanged = kJob + QStringLiteral("Work calendar unchanged");
        EXPECT_EQ(log.lines, c.otherProgramSaved
                                 ? QStringList({kJob + QStringLiteral("Preferences have been changed"), unchanged})
                                 : QStringList{unchanged});
        EXPECT_EQ(h.g.configs[0].configname, c.otherProgramSaved ? QStringLiteral("Renamed") : QStringLiteral("Site"));
    }
}
