// The in-place cell editor: commits on Tab, Return and loss of focus, reaches rows below the visible area by
// bounded scroll restarts, narrows at the grid's right edge, and moves to the next cell when asked to.
#include "app/publish/calendar_rows.h"
#include "app/window/cstyle_direct_editing.h"
#include "app/window/window1.h"

#include "platform/files/user_folders.h"
#include "platform/gui/application.h"
#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/qt_printers.h"
#include "support/wait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

void activate(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Records the errors that reach the unhandled-error path while it lives; afterwards such an error fails the test
// that meets it.
struct UnhandledErrors
{
    std::vector<std::string> seen;
    UnhandledErrors()
    {
        gui::Application::setUnhandledErrorHandler([this](const std::exception& e) { seen.push_back(e.what()); });
    }
    ~UnhandledErrors()
    {
        gui::Application::setUnhandledErrorHandler(
            [](const std::exception& e) { ADD_FAILURE() << "unhandled error: " << e.what(); });
    }
};

// "Rename as" editing in the main window's local calendar grid.
class RenameAs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every tab change saves the calendar list; each test starts from no preferences file, with its own rows.
        QFile::remove(platform::SpecialFolder::PreferencesFile().path());
        window.setQuitFunction([] {});
        window.open();
        grid = window.control<gui::StyleGrid>(u"local_ics"_s);
        edition = window.control<orrimo::CStyleDirectEditing>(u"Edition"_s);
        // Real files, each in a folder of its own, so that the 500 ms watch, which drops the rows whose path no
        // longer resolves, keeps them.
        for (int r = 1; r <= 30; ++r) {
            const QString folder = QDir::homePath() + u"/cals/cal%1/"_s.arg(r);
            QDir().mkpath(folder);
            QFile file(folder + u"Cal %1.ics"_s.arg(r));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            orrimo::AppendCalendarRow(window, folder, u"Cal %1.ics"_s.arg(r), u"Cal %1"_s.arg(r));
        }
        window.TabPanel1()->setValue(2);
        activate(&window);
    }

    void startEdit(int row)
    {
        grid->SelectCell(3, row);
        grid->EditCell(3, row);
        ASSERT_TRUE(edition->isVisible());
        ASSERT_TRUE(testsupport::waitUntil([&] { return edition->hasFocus(); }, 5000));
    }

public:
    orrimo::Window1 window;
    gui::StyleGrid* grid = nullptr;
    orrimo::CStyleDirectEditing* edition = nullptr;
};

TEST_F(RenameAs, EditorIsHiddenUntilAnEditAndTakesTheCell)
{
    EXPECT_FALSE(edition->isVisible());
    EXPECT_FALSE(edition->MoveNextOnEnter);
    EXPECT_FALSE(edition->MoveNextOnTab);
    startEdit(2);
    EXPECT_EQ(edition->text(), u"Cal 2"_s);
    const QRect cell = grid->CellRect(3, 2).translated(grid->pos());
    EXPECT_EQ(edition->geometry().topLeft(), cell.topLeft() + QPoint(1, 1));
    EXPECT_EQ(edition->height(), cell.height());
}

TEST_F(RenameAs, OnlyTheRenameColumnIsEdited)
{
    grid->EditCell(1, 1);
    grid->EditCell(2, 1);
    EXPECT_FALSE(edition->isVisible());
}

TEST_F(RenameAs, TabReturnAndLossOfFocusCommit)
{
    struct Case
    {
        const char* how;
        std::function<void(RenameAs&)> end;
    };
    const Case cases[] = {
        {"Tab", [](RenameAs& t) { QTest::keyClick(t.edition, Qt::Key_Tab); }},
        {"Return", [](RenameAs& t) { QTest::keyClick(t.edition, Qt::Key_Return); }},
        {"focus loss", [](RenameAs& t) { t.window.control<QPushButton>(u"PB_Addics"_s)->setFocus(); }},
    };
    int row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        startEdit(row);
        edition->selectAll();
        QTest::keyClicks(edition, u"Renamed"_s);
        c.end(*this);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !edition->isVisible(); }, 5000));
        EXPECT_EQ(grid->CellText(3, row), u"Renamed"_s);
        ++row;
    }
}

TEST_F(RenameAs, EnterAndEscapeNeitherEndNorCancel)
{
    startEdit(1);
    edition->selectAll();
    QTest::keyClicks(edition, u"New"_s);
    QTest::keyClick(edition, Qt::Key_Enter);
    QTest::keyClick(edition, Qt::Key_Escape);
    EXPECT_TRUE(edition->isVisible());
    EXPECT_EQ(grid->CellText(3, 1), u"Cal 1"_s);
    QTest::keyClick(edition, Qt::Key_Return);
    EXPECT_EQ(grid->CellText(3, 1), u"New"_s);
}

TEST_F(RenameAs, ANewEditCommitsTheRunningOne)
{
    startEdit(1);
    edition->setText(u"First"_s);
    startEdit(2);
    EXPECT_EQ(grid->CellText(3, 1), u"First"_s);
    EXPECT_EQ(edition->text(), u"Cal 2"_s);
    EXPECT_EQ(edition->Y, 2);
}

TEST_F(RenameAs, SlashesBecomeDashesAndControlCharactersGo)
{
    startEdit(1);
    edition->setText(u"../a/b\tc"_s);
    QTest::keyClick(edition, Qt::Key_Return);
    EXPECT_EQ(grid->CellText(3, 1), u"..-a-bc"_s);
}

TEST_F(RenameAs, ARowBelowTheVisibleAreaIsScrolledIntoView)
{
    ASSERT_EQ(grid->VScrollValue(), 0);
    grid->EditCell(3, 25); // not selected first: selecting would scroll the row into view by itself
    ASSERT_TRUE(edition->isVisible());
    EXPECT_GT(grid->VScrollValue(), 0);
    EXPECT_GT(edition->restarts(), 0);
    EXPECT_LE(edition->restarts(), 25);
    // The whole field lies inside the grid.
    EXPECT_LE(edition->geometry().bottom(), grid->geometry().bottom());
    EXPECT_EQ(edition->text(), u"Cal 25"_s);
    EXPECT_EQ(edition->geometry().topLeft(), grid->CellRect(3, 25).translated(grid->pos()).topLeft() + QPoint(1, 1));
}

TEST_F(RenameAs, LeavingThePageCommits)
{
    startEdit(3);
    edition->setText(u"Kept"_s);
    window.TabPanel1()->setValue(0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return grid->CellText(3, 3) == u"Kept"_s; }, 5000));
    window.TabPanel1()->setValue(2);
    EXPECT_FALSE(edition->isVisible());
}

// The 500 ms watch drops a row (its folder is gone) while an edit is open: the edit stays with the calendar it
// began on, moving with it, and is dropped with it; Return never renames another calendar.
TEST_F(RenameAs, ARowDroppedDuringAnEditNeverRenamesAnotherCalendar)
{
    UnhandledErrors unhandled;
    struct Case
    {
        const char* how;
        int edited;  // the row edited
        int dropped; // the row whose file goes
    };
    const Case cases[] = {
        {"a row above the edited one", 5, 2},
        {"a row below the edited one", 5, 9},
        {"the edited row", 5, 5},
        {"the edited row, the last one", 0, 0}, // 0: the grid's last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const int edited = c.edited ? c.edited : grid->Rows();
        const int dropped = c.dropped ? c.dropped : grid->Rows();
        const QString editedFile = grid->CellText(2, edited);
        const int rowsBefore = grid->Rows();
        startEdit(edited);
        edition->setText(u"Renamed"_s);

        ASSERT_TRUE(QDir(grid->CellText(1, dropped)).removeRecursively());
        ASSERT_TRUE(testsupport::waitUntil([&] { return grid->Rows() == rowsBefore - 1; }, 5000));
        if (dropped == edited) {
            EXPECT_FALSE(edition->isVisible());
        } else {
            // The field lies over the edited calendar's cell wherever that row now stands.
            const int now = edited - (dropped < edited ? 1 : 0);
            EXPECT_EQ(edition->Y, now);
            EXPECT_EQ(edition->y(), grid->y() + grid->CellRect(3, now).top() + 1);
        }
        QTest::keyClick(edition, Qt::Key_Return);
        EXPECT_FALSE(edition->isVisible());

        for (int r = 1; r <= grid->Rows(); ++r) {
            const QString file = grid->CellText(2, r);
            const QString expected = file == editedFile ? u"Renamed"_s : file.chopped(4);
            EXPECT_EQ(grid->CellText(3, r), expected) << "row " << r;
            grid->setCellText(3, r, file.chopped(4));
        }
    }
    EXPECT_TRUE(unhandled.seen.empty()) << unhandled.seen.front();
}

// The editor on a grid of its own: geometry limits and moves to the next cell.
class EditorGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(400, 300);
        grid = new gui::StyleGrid(&host);
        grid->setGeometry(10, 10, 200, 100);
        grid->setCols(3);
        grid->setHeaderVisible(false);
        grid->setDefaultRowHeight(20);
        for (int c = 1; c <= 3; ++c)
            grid->setColWidth(c, 100);
        for (int r = 1; r <= 3; ++r)
            grid->AddRow({u"a%1"_s.arg(r), u"b%1"_s.arg(r), u"c%1"_s.arg(r)});
        editor = new orrimo::CStyleDirectEditing(&host);
        QObject::connect(
            grid, &gui::StyleGrid::OnEditCell, editor,
            [this](int c, int r, int l, int t, int w, int h, bool) { editor->Edit(grid, c, r, l, t, w, h, 0, 0); });
        activate(&host);
    }

    void edit(int col, int row)
    {
        grid->SelectCell(col, row);
        grid->EditCell(col, row);
    }

    QWidget host;
    gui::StyleGrid* grid = nullptr;
    orrimo::CStyleDirectEditing* editor = nullptr;
};

TEST_F(EditorGeometry, ACellPastTheRightEdgeIsNarrowedNotScrolled)
{
    edit(2, 1);
    ASSERT_TRUE(editor->isVisible());
    // The field's right edge falls 15 points left of the grid's right edge.
    EXPECT_EQ(editor->x() + editor->width(), grid->x() + grid->width() - 15);
    EXPECT_EQ(grid->HScrollValue(), 0);
}

TEST_F(EditorGeometry, ACellFullyInViewKeepsItsWidth)
{
    edit(1, 1);
    EXPECT_EQ(editor->width(), grid->CellRect(1, 1).width());
}

TEST_F(EditorGeometry, RestartsStopWhenScrollingCannotBringTheCellIntoView)
{
    grid->setDefaultRowHeight(150); // taller than the grid
    edit(1, 2);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_LE(editor->restarts(), 3);
    EXPECT_EQ(editor->Y, 2);
}

TEST_F(EditorGeometry, TabAndReturnMoveWhenTheSwitchesAreOn)
{
    edit(1, 1);
    editor->setText(u"x"_s);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(grid->CellText(1, 1), u"x"_s);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->X, 2);
    EXPECT_EQ(editor->text(), u"b1"_s);

    editor->setText(u"y"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(grid->CellText(2, 1), u"y"_s);
    EXPECT_EQ(editor->X, 2);
    EXPECT_EQ(editor->Y, 2);
}

TEST_F(EditorGeometry, TabOnTheLastColumnEndsTheEdit)
{
    edit(3, 1);
    editor->setText(u"z"_s);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(grid->CellText(3, 1), u"z"_s);
}

TEST_F(EditorGeometry, ReturnOnTheLastRowKeepsTheEditOpen)
{
    edit(1, 3);
    editor->setText(u"w"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Y, 3);
    EXPECT_EQ(grid->CellText(1, 3), u"a3"_s);
    EXPECT_FALSE(editor->text().contains(QChar(13)));
}

} // namespace
