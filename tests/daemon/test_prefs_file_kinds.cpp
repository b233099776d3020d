// What the daemon makes of a preferences path that holds no regular file (a loop of symbolic links included), and of
// a lock file that cannot be locked: it never waits on the file; starting, it ends (status 0) and logs why whatever
// its log switch; running, it logs and keeps its settings; a date save without the lock fails, is logged and leaves the
// file as it was.
#include "daemon/date_store.h"
#include "daemon/settings_load.h"
#include "daemon_fixture.h"
#include "support/fifo_watchdog.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/sysmacros.h>

using namespace daemontest;
using namespace orrimo::daemon;

namespace {

PrefsSetup oneCalendar()
{
    PrefsSetup setup;
    setup.calendars = {{QStringLiteral("/cal/"), QStringLiteral("A.ics"), QStringLiteral("A"), QStringLiteral("100")}};
    ConfigSetup c;
    c.marks = QStringLiteral("T");
    setup.configs = {c};
    return setup;
}

struct NotAFile
{
    const char* what;
    std::function<void(const QByteArray& path)> make;
    const char* reason;
};

// The kinds of item that may stand where a regular file belongs; `fifo` holds the watchdog of the FIFO made.
std::vector<NotAFile> notAFile(std::unique_ptr<testsupport::FifoWatchdog>& fifo)
{
    return {
        {"FIFO", [&](const QByteArray& path) { fifo = std::make_unique<testsupport::FifoWatchdog>(path); },
         "not a regular file (a FIFO)"},
        {"device", [](const QByteArray& path) { ASSERT_EQ(::mknod(path, S_IFCHR | 0600, makedev(1, 5)), 0); },
         "not a regular file (a device)"},
        {"folder", [](const QByteArray& path) { ASSERT_EQ(::mkdir(path, 0700), 0); }, "not a regular file (a folder)"},
    };
}

void removeItem(const QString& path)
{
    QFileInfo(path).isDir() ? QDir().rmdir(path) : QFile::remove(path);
}

} // namespace

TEST(DaemonPrefsFileKinds, StartingWithNoRegularFileEndsAndLogsWhy)
{
    std::unique_ptr<testsupport::FifoWatchdog> fifo;
    std::vector<NotAFile> cases = notAFile(fifo);
    cases.push_back({"link loop",
                     [](const QByteArray& path) { ASSERT_EQ(::symlink(path.constData(), path.constData()), 0); },
                     "a loop of symbolic links"});
    cases.push_back({"loop of two links",
                     [](const QByteArray& path) {
                         ASSERT_EQ(::symlink((path + " 2").constData(), path.constData()), 0);
                         ASSERT_EQ(::symlink(path.constData(), (path + " 2").constData()), 0);
                     },
                     "a loop of symbolic links"});
    for (const NotAFile& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempHome home;
        QDir().mkpath(QFileInfo(prefsPath()).path());
        c.make(QFile::encodeName(prefsPath()));
        LogRecorder log;
        PreparedStart start;
        start.temporaryFolder = platform::SpecialFolder::Temporary().path();
        start.copyFolder = platform::SpecialFolder::ProgramTemporary(QStringLiteral("Daemon Orrimo")).path();
        EXPECT_EQ(RunDaemon(*QCoreApplication::instance(), start), 0);
        SetFTPStatusFactory({});
        EXPECT_EQ(log.lines,
                  QStringList{"Daemon Orrimo: Preferences cannot be read: " + prefsPath() + " is " + c.reason});
        if (fifo) {
            EXPECT_FALSE(fifo->releasedAReader()) << "the daemon waited on the FIFO";
        }
        fifo.reset();
        removeItem(prefsPath());
    }
}

TEST(DaemonPrefsFileKinds, ReloadFindingNoRegularFileKeepsTheSettings)
{
    std::unique_ptr<testsupport::FifoWatchdog> fifo;
    for (const NotAFile& c : notAFile(fifo)) {
        SCOPED_TRACE(c.what);
        testsupport::TempHome home;
        writePrefs(oneCalendar());
        LogRecorder log;
        DaemonHarness h;
        ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
        ASSERT_TRUE(QFile::remove(prefsPath()));
        c.make(QFile::encodeName(prefsPath()));
        setModificationTime(prefsPath(), h.g.mddate.time.seconds + 1000);
        log.lines.clear();
        EXPECT_EQ(ReloadIfChanged(h.g), LoadResult::Unreadable);
        EXPECT_EQ(log.lines,
                  QStringList{"Daemon Orrimo: Preferences cannot be read: Could not open file for reading: " +
                              prefsPath() + ": " + c.reason + "; keeping the previous settings"});
        EXPECT_EQ(h.g.nbconfig(), 1);
        EXPECT_EQ(h.g.nbcalendrier(), 1);
        if (fifo) {
            EXPECT_FALSE(fifo->releasedAReader()) << "the daemon waited on the FIFO";
        }
        fifo.reset();
    }
}

TEST(DaemonPrefsFileKinds, DateSaveWithoutTheLockFailsAndKeepsTheFile)
{
    std::unique_ptr<testsupport::FifoWatchdog> fifo;
    std::vector<NotAFile> cases = notAFile(fifo);
    cases.push_back({"dangling link", [](const QByteArray& path) { ASSERT_EQ(::symlink("gone", path.constData()), 0); },
                     "not a regular file (a symbolic link)"});
    for (const NotAFile& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempHome home;
        writePrefs(oneCalendar());
        const QByteArray before = readBytes(prefsPath());
        LogRecorder log;
        DaemonHarness h;
        ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
        const QString lockPath = prefsPath() + QStringLiteral(".lock");
        c.make(QFile::encodeName(lockPath));
        log.lines.clear();
        SetStoredDate(h.g, 0, 12345);
        EXPECT_FALSE(SaveUploadDates(h.g));
        EXPECT_EQ(log.lines, QStringList{"Daemon Orrimo: Preferences cannot be saved: Cannot lock " + lockPath +
                                         ": the lock file is " + c.reason});
        EXPECT_EQ(readBytes(prefsPath()), before);
        EXPECT_EQ(h.g.unsavedDates.size(), 1u);
        fifo.reset();
    }
}
