// The main window's saves onto a disk that is really full (a small tmpfs holding the preferences folder): the
// preferences file keeps every byte it had, and the window says that the save failed: on the message line of the
// tab shown after a tab change, in a message box at close (the application quits all the same), on the message line
// when a signal asked the window to end.
#include "startup_fixture.h"

#include "app/window/window_tabs.h"
#include "platform/gui/message_box.h"
#include "platform/gui/tab_panel.h"
#include "support/full_file_system.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <optional>

using namespace startuptest;

namespace {

const QString kFailure = QStringLiteral("Preferences cannot be saved: No space left on device");

void twoConfigurations(plistDict& r)
{
    r.SetInteger(QStringLiteral("ConfigNumber"), 2);
    putList(r, QStringLiteral("ConfigName"), {QStringLiteral("First"), QStringLiteral("Second")});
    putList(r, QStringLiteral("Password"), {QStringLiteral("first secret"), QStringLiteral("second secret")});
}

class SaveOnFullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        disk = std::make_unique<testsupport::FullFileSystem>(QFileInfo(prefsPath()).path());
        if (!disk->mounted())
            GTEST_SKIP() << qPrintable(disk->skipReason());
        writePrefs(twoConfigurations);
        before = readBytes(prefsPath());
        ASSERT_TRUE(before.contains("second secret"));
        window.emplace();
        gui::SetMessageBox([this](const QString& message) { boxes.append(message); });
    }
    void TearDown() override
    {
        gui::SetMessageBox({});
        window.reset();
        disk.reset();
    }

    QString messageLine(const char* name, int index = gui::kNoIndex)
    {
        return (*window)->control<QLabel>(QString::fromLatin1(name), index)->text();
    }

    std::unique_ptr<testsupport::FullFileSystem> disk;
    QByteArray before;
    std::optional<StartedWindow> window;
    QStringList boxes;
};

} // namespace

// Entering each tab saves; the failure stands on the message line of the tab entered, after the handlers that
// fill the tab (and clear that line) have run.
TEST_F(SaveOnFullDisk, TabChangeShowsTheFailureOnTheMessageLineOfTheTabShown)
{
    struct Case
    {
        int tab;
        const char* line;
        int index;
    };
    const Case cases[] = {{orrimo::kSetup, "StaticText1", 0},
                          {orrimo::kLocalCalendars, "message_ics", gui::kNoIndex},
                          {orrimo::kUpload, "StaticText1", 8},
                          {orrimo::kBrowse, "Message_remove", gui::kNoIndex},
                          {orrimo::kConfigs, "StaticText1", 6}};
    disk->fill();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        (*window)->TabPanel1()->setValue(c.tab);
        EXPECT_EQ(messageLine(c.line, c.index), kFailure);
        EXPECT_EQ(readBytes(prefsPath()), before);
    }
    EXPECT_EQ(boxes, QStringList());

    // Room again: the next tab change saves and says nothing more.
    disk->release();
    (*window)->TabPanel1()->setValue(orrimo::kUpload);
    EXPECT_NE(readBytes(prefsPath()), before);
    EXPECT_EQ(messageLine("StaticText1", 8), QString());
}

TEST_F(SaveOnFullDisk, CloseShowsTheFailureInAMessageBoxThenQuits)
{
    bool quit = false;
    (*window)->setQuitFunction([&] { quit = true; });
    disk->fill();
    (*window)->close();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Preferences cannot be saved: ")));
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral(": No space left on device")));
    EXPECT_TRUE(quit);
    EXPECT_EQ(readBytes(prefsPath()), before);
    const QDir folder(QFileInfo(prefsPath()).path());
    EXPECT_EQ(folder.entryList({QStringLiteral(".Orrimo 2.plist*")}, QDir::Files | QDir::Hidden), QStringList())
        << "no temporary file is left";
}

// At a logout nobody clicks a message box: a quit asked by a signal says that the save failed on the message line of
// the tab shown, and the window ends all the same.
TEST_F(SaveOnFullDisk, ASignalsQuitShowsTheFailureOnTheMessageLineOnlyThenQuits)
{
    bool quit = false;
    (*window)->setQuitFunction([&] { quit = true; });
    disk->fill();
    (*window)->QuitOnSignal();
    EXPECT_EQ(boxes, QStringList());
    EXPECT_EQ(messageLine("StaticText1", 6), kFailure);
    EXPECT_TRUE(quit);
    EXPECT_EQ(readBytes(prefsPath()), before);
}
