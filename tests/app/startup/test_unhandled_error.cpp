// An exception escaping an event handler: the message, the preferences file moved to the Desktop (never over an
// earlier copy, mode 0600), and the quit.
#include "startup_fixture.h"

#include "app/startup/unhandled_error.h"
#include "platform/files/atomic_save.h"
#include "platform/timer/timer.h"
#include "support/fifo_watchdog.h"
#include "support/wait.h"

#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace startuptest;

namespace {

// Lets a timer handler throw while the event loop runs, then looks at what the error handler did
// with the message, the preferences file and the Desktop. The hooks collect messages and count
// quits instead of showing or ending anything. The window first opens normally, then the
// preferences path is put into the state wanted, and the timer starts last, so the error meets
// exactly that state.
class ThrowingWindow : public orrimo::Window1
{
public:
    void TimerStatus_Action() override { throw std::out_of_range("row 7 names no row"); }
};

// Full stands for a Desktop on which saving fails, brought about by a failure hook and not by a
// disk without room.
enum class Desktop { Empty, HoldsEarlierCopy, Full };
// What stands at the preferences path when the error comes: the file, nothing, a FIFO, or the file with a lock file
// that cannot be locked (a FIFO).
enum class Prefs { File, None, Fifo, FileWithoutLock };

struct ErrorCase
{
    const char* name;
    Prefs prefs;
    Desktop desktop;
    const char* expectedCopy; // file name on the Desktop, or nullptr when no copy is made
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

const ErrorCase kErrorCases[] = {
    {"MovedToDesktop", Prefs::File, Desktop::Empty, "Orrimo 2.plist"},
    {"EarlierCopyKept", Prefs::File, Desktop::HoldsEarlierCopy, "Orrimo 2 (2).plist"},
    {"NoPreferencesFile", Prefs::None, Desktop::Empty, nullptr},
    {"DesktopFull", Prefs::File, Desktop::Full, nullptr},
    {"FifoNeverWaitedOn", Prefs::Fifo, Desktop::Empty, nullptr},
    {"LockNotTaken", Prefs::FileWithoutLock, Desktop::Empty, nullptr},
};

} // namespace

class UnhandledError : public ::testing::TestWithParam<ErrorCase>
{
protected:
    testsupport::TempHome home;
};

TEST_P(UnhandledError, FromAnEventHandler)
{
    const ErrorCase& c = GetParam();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QDir().mkpath(desktop);
    const QString desktopFolder = platform::SpecialFolder::Desktop().path();
    // Both ways of finding the Desktop must agree, or the checks below would look in the wrong
    // folder.
    ASSERT_EQ(desktopFolder, desktop);
    if (c.desktop == Desktop::Full)
        platform::AtomicSave::setFailureHookForTests([&](const QString& path) { return path.startsWith(desktop); });
    if (c.desktop == Desktop::HoldsEarlierCopy)
        writeBytes(desktop + QStringLiteral("/Orrimo 2.plist"), "earlier copy");
    if (c.prefs != Prefs::None)
        writePrefs([](plistDict& r) { r.SetString(QStringLiteral("SMTP_From"), QStringLiteral("me@example.org")); });
    const QByteArray original = readBytes(prefsPath());

    QStringList messages;
    int quits = 0;
    // The first hook receives the message text, the second stands in for the quit.
    orrimo::SetUnhandledErrorHooks({[&](const QString& m) { messages.append(m); }, [&] { ++quits; }});
    orrimo::InstallUnhandledErrorHandler();
    if (c.prefs == Prefs::None)
        QFile::remove(prefsPath());

    resetGlobals();
    orrimo::AppEventOpen({2, 0, 0});
    ThrowingWindow w;
    w.setQuitFunction([] {});
    w.open();
    // A file may stand here once the window has opened. It has to go, for None so that there is
    // nothing to move, for Fifo because a FIFO cannot be created over an existing name.
    if (c.prefs == Prefs::None || c.prefs == Prefs::Fifo)
        QFile::remove(prefsPath());
    // Declared outside the branch, so that it lives until the check of releasedAReader.
    std::unique_ptr<testsupport::FifoWatchdog> fifo;
    if (c.prefs == Prefs::Fifo)
        fifo = std::make_unique<testsupport::FifoWatchdog>(prefsPath());
    if (c.prefs == Prefs::FileWithoutLock) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(prefsPath() + QStringLiteral(".lock")).constData(), 0600), 0);
    }
    w.timer(QStringLiteral("TimerStatus"))->setPeriod(10);
    // The timer repeats, so the handler could throw again; that is why exactly one quit and one
    // message are checked below.
    w.timer(QStringLiteral("TimerStatus"))->setMode(platform::Timer::ModeMultiple);
    ASSERT_TRUE(testsupport::waitUntil([&] { return quits > 0; }, 5000));
    w.timer(QStringLiteral("TimerStatus"))->setMode(platform::Timer::ModeOff);
    // Gives events still waiting a chance to run, so that a late second quit would be counted.
    testsupport::drainEvents(20);

    EXPECT_EQ(quits, 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(orrimo::kUnhandledErrorText));
    if (c.expectedCopy) {
        const QString copy = desktop + QLatin1Char('/') + QString::fromLatin1(c.expectedCopy);
        EXPECT_EQ(readBytes(copy), original);
        EXPECT_EQ(unixMode(copy), 0600);
        // The file was moved: the Desktop has every byte and the old path is empty.
        EXPECT_FALSE(QFile::exists(prefsPath()));
        EXPECT_EQ(messages[0], orrimo::kUnhandledErrorText + QLatin1Char('\n') + orrimo::kPrefsMovedText);
    } else if (c.prefs == Prefs::Fifo) {
        // Opening a FIFO to read blocks until a writer comes, so an error path that did so would
        // hang instead of quitting.
        EXPECT_FALSE(fifo->releasedAReader()) << "the error path waited on the FIFO";
        EXPECT_TRUE(QFileInfo(prefsPath()).exists());
        EXPECT_TRUE(messages[0].contains(QStringLiteral("could not be copied"))) << qPrintable(messages[0]);
        EXPECT_EQ(QDir(desktop).entryList(QDir::Files).size(), 0);
    } else if (c.prefs != Prefs::None) {
        // DesktopFull and LockNotTaken end here: when no copy can be made, the original must stay
        // whole where it was.
        EXPECT_EQ(readBytes(prefsPath()), original);
        EXPECT_FALSE(messages[0].contains(orrimo::kPrefsMovedText));
        EXPECT_TRUE(messages[0].contains(QStringLiteral("could not be copied"))) << qPrintable(messages[0]);
    } else {
        EXPECT_EQ(messages[0], orrimo::kUnhandledErrorText);
        EXPECT_EQ(QDir(desktop).entryList(QDir::Files).size(), 0);
    }
    platform::AtomicSave::setFailureHookForTests(nullptr);
    if (c.desktop == Desktop::HoldsEarlierCopy) {
        // The new copy went to "Orrimo 2 (2).plist", so the older file must still hold its own
        // text.
        EXPECT_EQ(readBytes(desktop + QStringLiteral("/Orrimo 2.plist")), QByteArray("earlier copy"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnhandledError, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });
