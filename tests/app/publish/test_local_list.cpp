// The "Local calendars" tab's buttons: adding a file by hand, removing a row, the selected row's folder.
#include "tests/app/publish/publish_fixture.h"

#include "app/publish/local_list.h"

#include <gtest/gtest.h>

using namespace publishtest;

// Drives the buttons of the calendar list through a real window, with a function standing in for
// the file dialog. Adding compares folder and file together to find duplicates, then makes the
// upload name unique by appending zeros until no listed name equals it. Removing takes the row and
// its marks out of the model but leaves the file on disk, and the selected row decides whether the
// button is enabled.
TEST(LocalList, UniqueUploadNames)
{
    const struct
    {
        const char* file;
        QStringList existing;
        const char* name;
    } cases[] = {
        {"Home.ics", {}, "Home"},
        {"Home.ics", {"Home"}, "Home0"},
        {"Home.ics", {"Home", "Home0"}, "Home00"},
        {"Home.ics", {"Home0", "Home"}, "Home00"}, // a name listed before the match is still avoided
        {"Work.ics", {"Home"}, "Work"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + (" after " + c.existing.join(',').toStdString()));
        EXPECT_EQ(orrimo::UniqueUploadName(QString::fromLatin1(c.file), c.existing), QString::fromLatin1(c.name));
    }
}

class LocalListTest : public ::testing::Test
{
protected:
    // The chooser is set outside the window and would outlive the test, so it is cleared here for
    // the next one.
    void TearDown() override { orrimo::SetIcsFileChooser({}); }

    // Adds a file through the button, as if the user had chosen `path` in the dialog.
    void add(PublishWindow& w, const QString& path)
    {
        // The path is captured by value because the chooser stays set after this function has
        // returned.
        orrimo::SetIcsFileChooser([path] { return path; });
        w->control<QPushButton>(QStringLiteral("PB_Addics"))->click();
    }

    // As a fixture member it exists before the window made in the test body and outlives it, so
    // the window has its temporary HOME throughout.
    testsupport::TempHome home;
};

TEST_F(LocalListTest, AddingKeepsFilesAndNamesApart)
{
    PublishWindow w({QStringLiteral("Default")});
    const QString a = startuptest::makeCalendar(QDir::homePath() + QStringLiteral("/a"), QStringLiteral("Work.ics"));
    const QString b = startuptest::makeCalendar(QDir::homePath() + QStringLiteral("/b"), QStringLiteral("Work.ics"));
    auto* grid = w.grid("local_ics");
    auto* message = w->control<QLabel>(QStringLiteral("message_ics"));

    add(w, QString()); // cancelled
    EXPECT_EQ(grid->Rows(), 0);
    // makeCalendar returned the folder with its closing slash, so the file name can follow
    // directly.
    add(w, a + QStringLiteral("Work.ics"));
    add(w, a + QStringLiteral("Work.ics"));
    EXPECT_EQ(grid->Rows(), 1);
    EXPECT_EQ(message->text(), QStringLiteral("This file is already listed"));
    // The same file name in another folder is another calendar. It is listed, but "Work" is taken,
    // so its upload name becomes "Work0".
    add(w, b + QStringLiteral("Work.ics"));
    ASSERT_EQ(grid->Rows(), 2);
    EXPECT_EQ(grid->CellText(1, 2), b);
    EXPECT_EQ(grid->CellText(2, 2), QStringLiteral("Work.ics"));
    EXPECT_EQ(grid->CellText(3, 2), QStringLiteral("Work0"));
    EXPECT_EQ(w->moddate, (QList<double>{0, 0, 0}));
    EXPECT_EQ(message->text(), QStringLiteral("This file is already listed")); // a later add leaves it
}

TEST_F(LocalListTest, RemovingForgetsTheRowOnlyAndSelectionEnablesTheButton)
{
    PublishWindow w({QStringLiteral("Default")});
    const int r1 = w.addCalendar(QStringLiteral("one"));
    w.addCalendar(QStringLiteral("two"));
    orrimo::AppendCalendarRow(*w, QDir::homePath() + QStringLiteral("/Library/Application Support/iCal/x/"),
                              QStringLiteral("corestorage.ics"), QStringLiteral("ical"));
    w->ToBePublish[0] = QStringLiteral("TFT");
    auto* grid = w.grid("local_ics");
    auto* remove = w->control<QPushButton>(QStringLiteral("Remove_Calendar"));
    auto* path = w->control<QLabel>(QStringLiteral("ST_LocalPath"));

    // Row 3 lies in iCal's own folder, and selecting it must leave the remove button off; row 2,
    // added by hand, switches it on.
    grid->SelectCell(1, 3);
    EXPECT_FALSE(remove->isEnabled());
    grid->SelectCell(1, 2);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(path->text(), grid->CellText(1, 2));

    // The path is put together before the click, since afterwards row 2 is the iCal row that has
    // moved up.
    const QString file = grid->CellText(1, 2) + grid->CellText(2, 2);
    remove->click();
    EXPECT_EQ(grid->Rows(), 2);
    EXPECT_EQ(grid->CellText(3, 2), QStringLiteral("ical"));
    // The middle mark belonged to the removed row, so "TFT" becomes "TT".
    EXPECT_EQ(w->ToBePublish[0], QStringLiteral("TT"));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(path->text().isEmpty());
    // The selection moves to row 1, yet the path label is empty.
    EXPECT_EQ(grid->FirstSelectedRow(), r1);
}
