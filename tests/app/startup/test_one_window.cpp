// One window per user: while a window runs, a second start of the program says that it is already running and ends
// without showing a window or reading or writing anything of the preferences. The window's lock is its own: a
// program it starts detached (as it starts the daemon) never holds it, and a killed window frees it.
#include "startup_fixture.h"

#include "app/startup/app_start.h"
#include "app/startup/window_lock.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_times.h"
#include "platform/gui/application.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

using namespace startuptest;

namespace {

void oneConfiguration(plistDict& r)
{
    r.SetInteger(QStringLiteral("ConfigNumber"), 1);
    putList(r, QStringLiteral("ConfigName"), {QStringLiteral("Home")});
}

QString windowLockPath()
{
    return platform::WindowLock::lockPathFor(platform::SpecialFolder::PreferencesFile());
}

// Whether process `pid` holds an flock on the file at `path` (read from /proc/locks, which takes no lock itself).
bool holdsFlock(qint64 pid, const QString& path)
{
    const platform::FileIdentity file = platform::IdentityAt(path);
    if (!file.exists)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[4].toLongLong() == pid &&
            fields[5].split(':').value(2).toULongLong() == file.inode)
            return true;
    }
    return false;
}

QStringList preferencesFolderEntries()
{
    return QDir(QFileInfo(prefsPath()).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

QList<orrimo::Window1*> mainWindows()
{
    QList<orrimo::Window1*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<orrimo::Window1*>(widget))
            windows.append(window);
    return windows;
}

// The built program started as the user's window, ended with the test at the latest.
class ProgramWindow
{
public:
    // `configFolder`, when given, is the program's XDG_CONFIG_HOME (the test's own otherwise).
    explicit ProgramWindow(const QString& configFolder = QString())
    {
        m_process.setProgram(QStringLiteral(ORRIMO_EXECUTABLE));
        if (!configFolder.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
            m_process.setProcessEnvironment(environment);
        }
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start();
        m_process.waitForStarted(10000);
    }
    ~ProgramWindow() { kill(); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

// A start of the window in this process while another window runs: it says that Orrimo is already running, ends
// with status 1 and makes no window.
void expectSecondStartRefused()
{
    const QList<orrimo::Window1*> windowsBefore = mainWindows();
    MessageBoxes boxes;
    // Should a window open after all, the event loop ends on its own instead of running for ever.
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [] { QCoreApplication::quit(); });
    stop.start(10000);
    auto& app = dynamic_cast<gui::Application&>(*QCoreApplication::instance());
    EXPECT_EQ(orrimo::RunApplication(app, QStringLiteral("2.0.0")), 1);
    EXPECT_EQ(boxes.shown, QStringList{orrimo::kAlreadyRunning});
    EXPECT_EQ(mainWindows(), windowsBefore) << "a second window was made";
}

// Once the other window has ended, a start opens the window with the stored configuration, saying nothing.
void expectStartAfterTheFirstEnded()
{
    MessageBoxes boxes;
    StartedWindow w;
    EXPECT_EQ(boxes.shown, QStringList());
    EXPECT_EQ(selectorRows(*w, QStringLiteral("PupM_PHP")), QStringList{QStringLiteral("Home")});
}

} // namespace

TEST(OneWindow, ASecondStartSaysSoAndTouchesNothingUntilTheFirstWindowIsKilled)
{
    testsupport::TempHome home;
    writePrefs(oneConfiguration);
    ProgramWindow first;
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !first.running() || holdsFlock(first.pid(), windowLockPath()); }, 30000));
    ASSERT_TRUE(first.running());
    const QByteArray bytes = readBytes(prefsPath());
    const platform::FileIdentity identity = platform::IdentityAt(prefsPath());
    const QStringList entries = preferencesFolderEntries();
    expectSecondStartRefused();
    EXPECT_EQ(readBytes(prefsPath()), bytes);
    EXPECT_EQ(platform::IdentityAt(prefsPath()), identity);
    EXPECT_EQ(preferencesFolderEntries(), entries);

    first.kill();
    expectStartAfterTheFirstEnded();
}

// Two configuration folders under one HOME: the windows would share the private temporary folder, where each writes
// its upload copies under their upload names, so a window's copy could be renamed over the other's before its upload
// has read it. The second start ends as one on the same preferences does, touching nothing of its own preferences;
// once the first window is killed it starts.
TEST(OneWindow, AWindowOfAnotherConfigurationFolderUnderTheSameHomeIsRefusedToo)
{
    testsupport::TempHome home;
    const QString ownConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString otherConfig = QDir::homePath() + QStringLiteral("/other config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(otherConfig));
    writePrefs(oneConfiguration);
    const QString otherWindowLock = windowLockPath();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ownConfig));
    writePrefs(oneConfiguration);
    ASSERT_NE(windowLockPath(), otherWindowLock);

    ProgramWindow first(otherConfig);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !first.running() || holdsFlock(first.pid(), otherWindowLock); }, 30000));
    ASSERT_TRUE(first.running());
    const QString temporaryLock =
        platform::SpecialFolder::Temporary().Child(QStringLiteral("Orrimo.window.lock")).path();
    EXPECT_TRUE(holdsFlock(first.pid(), temporaryLock)) << "the window holds no lock in the temporary folder it shares";
    const QByteArray bytes = readBytes(prefsPath());
    const QStringList entries = preferencesFolderEntries();
    expectSecondStartRefused();
    EXPECT_EQ(readBytes(prefsPath()), bytes);
    EXPECT_EQ(preferencesFolderEntries(), entries);

    first.kill();
    expectStartAfterTheFirstEnded();
}

// The lock file stays (mode 0600) and the lock goes with the window, although a program it started detached lives
// on: the lock file was never passed to it.
TEST(OneWindow, TheLockGoesWithTheWindowNotWithAProgramItStarted)
{
    testsupport::TempHome home;
    writePrefs(oneConfiguration);
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleep.isEmpty());
    qint64 child = 0;
    {
        StartedWindow w;
        EXPECT_TRUE(platform::WindowLock(platform::SpecialFolder::PreferencesFile()).heldElsewhere());
        EXPECT_EQ(unixMode(windowLockPath()), 0600);
        QProcess program;
        program.setProgram(sleep);
        program.setArguments({QStringLiteral("30")});
        ASSERT_TRUE(program.startDetached(&child));
    }
    EXPECT_EQ(::kill(pid_t(child), 0), 0) << "the detached program ended early";
    {
        const platform::WindowLock lock(platform::SpecialFolder::PreferencesFile());
        EXPECT_TRUE(lock.isLocked()) << qPrintable(lock.errorString());
    }
    ::kill(pid_t(child), SIGKILL);
    EXPECT_TRUE(QFileInfo(windowLockPath()).isFile());
    MessageBoxes boxes;
    StartedWindow w;
    EXPECT_EQ(boxes.shown, QStringList());
}
