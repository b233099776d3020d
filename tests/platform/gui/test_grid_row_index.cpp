// The grid's row index: the first row holding two texts, right after every kind of change of the grid's rows.
#include "platform/gui/grid_row_index.h"

#include "platform/gui/style_grid.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Builds small grids and asks for the first row that holds two given texts in two given columns.
// Each row gets a folder in column 1, a file in column 2 and a filler in column 3, and the short
// lookup always searches columns 1 and 2. Rows count from 1, so a result of 0 means that no row
// matches. The cases compare such answers before and after a change, with the columns swapped, and
// across grids made one after another.
void fill(gui::StyleGrid& grid, const QStringList& folders)
{
    grid.setCols(3);
    for (const QString& folder : folders)
        grid.AddRow({folder, QStringLiteral("cal.ics"), QStringLiteral("x")});
}

int find(const gui::StyleGrid& grid, const char* folder, const char* file = "cal.ics")
{
    return gui::FirstRowWithTexts(grid, 1, QString::fromLatin1(folder), 2, QString::fromLatin1(file));
}

// Each case looks a pair up once (so the index is built), changes the grid, then looks up again.
TEST(GridRowIndex, FollowsEveryChangeOfTheRows)
{
    const struct
    {
        const char* what;
        std::function<void(gui::StyleGrid&)> change;
        const char* folder;
        // The row after the change, counted from 1, or 0 when no row holds the pair any more.
        int expected;
    } cases[] = {
        {"no change, duplicates: the first wins", [](gui::StyleGrid&) {}, "/b/", 2},
        {"the first duplicate removed", [](gui::StyleGrid& g) { g.RemoveRow(2); }, "/c/", 3},
        {"an earlier row's text changed to it", [](gui::StyleGrid& g) { g.setCellText(1, 1, "/b/"); }, "/b/", 1},
        {"a row removed before it", [](gui::StyleGrid& g) { g.RemoveRow(1); }, "/b/", 1},
        {"a duplicate inserted before it",
         [](gui::StyleGrid& g) {
             // The old /b/ rows move down to 3 and 4, but the new row 1 now comes first.
             g.InsertRow(1, {"/b/", "cal.ics"});
         },
         "/b/", 1},
        {"a row appended",
         [](gui::StyleGrid& g) {
             g.AddRow({"/e/", "cal.ics"});
         },
         "/e/", 5},
        {"its text changed away", [](gui::StyleGrid& g) { g.setCellText(1, 1, "/z/"); }, "/a/", 0},
        {"another row's text changed to it", [](gui::StyleGrid& g) { g.setCellText(1, 4, "/a/"); }, "/a/", 1},
        {"a later row's text changed to it", [](gui::StyleGrid& g) { g.setCellText(1, 4, "/b/"); }, "/b/", 2},
        {"the file column changed", [](gui::StyleGrid& g) { g.setCellText(2, 2, "other.ics"); }, "/b/", 3},
        {"every row deleted", [](gui::StyleGrid& g) { g.DeleteAllRows(); }, "/a/", 0},
        {"the third column changed (not indexed)", [](gui::StyleGrid& g) { g.setCellText(3, 1, "/a/"); }, "/a/", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gui::StyleGrid grid;
        // This gives /a/ row 1, /b/ rows 2 and 3, and /c/ row 4. Removing row 2, for example,
        // leaves /b/ at 2 and moves /c/ from 4 to 3.
        fill(grid, {"/a/", "/b/", "/b/", "/c/"});
        EXPECT_EQ(find(grid, "/a/"), 1);
        EXPECT_EQ(find(grid, "/b/"), 2);
        c.change(grid);
        EXPECT_EQ(find(grid, c.folder), c.expected);
    }
}

TEST(GridRowIndex, BothTextsMustMatchInTheirOwnColumns)
{
    gui::StyleGrid grid;
    fill(grid, {"/a/", "/b/"});
    EXPECT_EQ(find(grid, "/a/", "cal.ics"), 1);
    EXPECT_EQ(find(grid, "/a/", "other.ics"), 0);
    EXPECT_EQ(find(grid, "cal.ics", "/a/"), 0);
    // The order of the two column and text pairs does not matter, and columns 1 and 2 are not
    // special.
    EXPECT_EQ(gui::FirstRowWithTexts(grid, 2, QStringLiteral("cal.ics"), 1, QStringLiteral("/b/")), 2);
    EXPECT_EQ(gui::FirstRowWithTexts(grid, 1, QStringLiteral("/b/"), 3, QStringLiteral("x")), 2);
    // With three columns, 4 is one past the last and 0 is one before the first; both throw instead
    // of answering 0.
    EXPECT_THROW(gui::FirstRowWithTexts(grid, 1, QStringLiteral("/a/"), 4, QStringLiteral("x")), std::out_of_range);
    EXPECT_THROW(gui::FirstRowWithTexts(grid, 0, QStringLiteral("/a/"), 2, QStringLiteral("x")), std::out_of_range);
}

// A grid made after another one was destroyed (often at the same address) gets its own index.
TEST(GridRowIndex, AGridDestroyedTakesItsIndexWithIt)
{
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto grid = std::make_unique<gui::StyleGrid>();
        // The order of the rows flips each round, so an answer kept from the round before would be
        // wrong: /a/ is row 2 when i is 0 and row 1 when i is 1.
        fill(*grid, i % 2 ? QStringList{"/a/", "/b/"} : QStringList{"/b/", "/a/"});
        EXPECT_EQ(find(*grid, "/a/"), i % 2 ? 1 : 2);
    }
}

} // namespace
