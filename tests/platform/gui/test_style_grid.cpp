// The grid: 1-based checked cells of four kinds, rows, selection, scrolling and the events it raises.
#include "platform/gui/style_grid.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

#include "support/qt_printers.h"

namespace {

// Gives each test a fresh grid of three rows and four columns: text, check box, picture and
// progress bar, in that order. The grid's own methods take the column first and count from 1,
// while the Qt calls used beside them take the row first and count from 0. Tests change cells or
// the selection through either side, then read the result back through the grid or through a spy
// on its signals.
class Grid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // At 16 points a row, this height shows only a few rows, so the 30 rows of the scrolling
        // test cannot all fit.
        grid.setGeometry(0, 0, 300, 120);
        grid.setCols(4);
        grid.setCellFactoryID(2, gui::StyleGrid::CheckBoxCell);
        grid.setCellFactoryID(3, gui::StyleGrid::PictureCell);
        grid.setCellFactoryID(4, gui::StyleGrid::ProgressCell);
        grid.setDefaultRowHeight(16);
        for (int r = 1; r <= 3; ++r)
            grid.AddRow({QString("row %1").arg(r)});
    }
    gui::StyleGrid grid;
};

TEST_F(Grid, CellsOutsideTheGridThrow)
{
    // Pairs of column and row: with four columns and three rows, column 5 and row 4 are the first
    // ones past the end, and 0 lies just before the start.
    const std::pair<int, int> outside[] = {{0, 1}, {5, 1}, {1, 0}, {1, 4}, {-1, -1}};
    for (auto [col, row] : outside) {
        SCOPED_TRACE(testing::Message() << col << "," << row);
        EXPECT_THROW(grid.CellText(col, row), std::out_of_range);
        EXPECT_THROW(grid.setCellText(col, row, "x"), std::out_of_range);
        EXPECT_THROW(grid.CellRect(col, row), std::out_of_range);
    }
    EXPECT_THROW(grid.RemoveRow(4), std::out_of_range);
    EXPECT_THROW(grid.InsertRow(5), std::out_of_range);
    EXPECT_THROW(grid.setColWidth(5, 10), std::out_of_range);
    // Asking whether a missing row is selected is no error, unlike the calls above; the answer is
    // false.
    EXPECT_FALSE(grid.RowSelected(9));
}

TEST_F(Grid, CellKindsKeepTheirValues)
{
    grid.setCellText(1, 2, "text");
    grid.setCellChecked(2, 2, true);
    QPixmap pic(8, 8);
    pic.fill(Qt::red);
    grid.setCellPicture(3, 2, pic, 20, 0);
    // The value and the maximum come back as given; 50 of 104 is not turned into a percentage.
    grid.setCellProgress(4, 2, 50, 104);
    EXPECT_EQ(grid.CellText(1, 2), "text");
    EXPECT_TRUE(grid.CellChecked(2, 2));
    EXPECT_FALSE(grid.CellChecked(2, 1));
    EXPECT_EQ(grid.CellPicture(3, 2).size(), QSize(8, 8));
    EXPECT_EQ(grid.CellProgressValue(4, 2), 50);
    EXPECT_EQ(grid.CellProgressMaximum(4, 2), 104);
    // Drawing every kind of cell does not fail.
    EXPECT_FALSE(grid.grab().isNull());
}

TEST_F(Grid, CellActionOnlyForAChangeOfTheCheckBox)
{
    QSignalSpy action(&grid, &gui::StyleGrid::CellAction);
    grid.setCellChecked(2, 1, true); // by code
    grid.setCellText(1, 1, "renamed");
    EXPECT_EQ(action.count(), 0);
    // Item (0, 1) is column 2 of row 1. The box was ticked by code above, so unticking it is a
    // real change and raises the signal once.
    grid.item(0, 1)->setCheckState(Qt::Unchecked); // as a click does
    ASSERT_EQ(action.count(), 1);
    EXPECT_EQ(action.at(0).at(0).toInt(), 2);
    EXPECT_EQ(action.at(0).at(1).toInt(), 1);
}

TEST_F(Grid, AClickOnAnIndentedCheckBoxTicksIt)
{
    grid.setColWidth(1, 40);
    grid.setColWidth(2, 60);
    // The indent of 20 fits in the column's 60 points, so both clicks below land in the same cell
    // and only their distance from its left edge differs.
    grid.setCellCheckIndent(2, 1, 20);
    grid.show();
    QSignalSpy action(&grid, &gui::StyleGrid::CellAction);
    // This rectangle is in the viewport's coordinates, the ones the clicks on the viewport need;
    // CellRect measures from the grid's corner instead.
    const QRect cell = grid.visualRect(grid.model()->index(0, 1));
    // Left of the indented box nothing happens; on the box it ticks.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y()));
    EXPECT_FALSE(grid.CellChecked(2, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 20 + 8, cell.center().y()));
    EXPECT_TRUE(grid.CellChecked(2, 1));
    EXPECT_EQ(action.count(), 1);
}

TEST_F(Grid, RowsInsertAndRemove)
{
    grid.InsertRow(1, {"first"});
    EXPECT_EQ(grid.Rows(), 4);
    EXPECT_EQ(grid.CellText(1, 1), "first");
    EXPECT_FALSE(grid.CellChecked(2, 1));
    // Starts at row 2 and removes two rows: "first", "row 1", "row 2", "row 3" becomes "first",
    // "row 3".
    grid.RemoveRows(2, 2);
    EXPECT_EQ(grid.Rows(), 2);
    EXPECT_EQ(grid.CellText(1, 2), "row 3");
    grid.DeleteAllRows();
    EXPECT_EQ(grid.Rows(), 0);
    EXPECT_EQ(grid.FirstSelectedRow(), 0);
}

TEST_F(Grid, CellRectIsMeasuredFromTheGridsOwnCorner)
{
    grid.setColWidth(1, 100);
    grid.setGridLines(false); // grid lines take one point of the cell
    grid.setHeaderVisible(true);
    grid.show();
    const QRect r = grid.CellRect(1, 2);
    // The top of row 2 lies below the frame, the header and one row of 16 points.
    EXPECT_EQ(r.top(), grid.horizontalHeader()->height() + grid.frameWidth() + 16);
    EXPECT_EQ(r.left(), grid.frameWidth());
    EXPECT_EQ(r.size(), QSize(100, 16));
    QSignalSpy edit(&grid, &gui::StyleGrid::OnEditCell);
    grid.EditCell(1, 2);
    ASSERT_EQ(edit.count(), 1);
    const QList<QVariant> args = edit.at(0);
    EXPECT_EQ(args.at(0).toInt(), 1);
    EXPECT_EQ(args.at(1).toInt(), 2);
    // After the column and row, the signal carries left, top, width and height, in the same
    // coordinates as CellRect.
    EXPECT_EQ(QRect(args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt()), r);
}

TEST_F(Grid, SelectionMovesStopAtTheEdges)
{
    grid.SelectCell(3, 2);
    EXPECT_EQ(grid.FirstSelectedColumn(), 3);
    EXPECT_EQ(grid.FirstSelectedRow(), 2);
    EXPECT_TRUE(grid.RowSelected(2));
    // From column 3 the first step reaches 4, the last column, and the second changes nothing. The
    // moves down go from row 2 to 3 and stop there likewise.
    grid.MoveSelectionRight();
    grid.MoveSelectionRight();
    EXPECT_EQ(grid.FirstSelectedColumn(), 4);
    grid.MoveSelectionDown();
    grid.MoveSelectionDown();
    EXPECT_EQ(grid.FirstSelectedRow(), 3);
    EXPECT_FALSE(grid.RowSelected(2));
}

TEST_F(Grid, AreaSelectionKeepsSeveralRows)
{
    grid.setAreaSelection(true);
    // Model rows 0 and 2 are the grid's rows 1 and 3. Select without a clearing flag adds to the
    // selection, so the second call keeps the first row.
    grid.selectionModel()->select(grid.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid.selectionModel()->select(grid.model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(grid.RowSelected(1));
    EXPECT_FALSE(grid.RowSelected(2));
    EXPECT_TRUE(grid.RowSelected(3));
    EXPECT_EQ(grid.FirstSelectedRow(), 1);
}

TEST_F(Grid, VerticalScrollMovesOneRowAtATime)
{
    for (int r = 4; r <= 30; ++r)
        grid.AddRow({QString("row %1").arg(r)});
    grid.show();
    const int firstTop = grid.CellRect(1, 1).top();
    // One step of the scroll value is one row, not one point: row 1 moves up by 16 and its
    // rectangle can still be asked for once it is out of view.
    grid.setVScrollValue(grid.VScrollValue() + 1);
    EXPECT_EQ(grid.VScrollValue(), 1);
    EXPECT_EQ(grid.CellRect(1, 2).top(), grid.CellRect(1, 1).top() + 16);
    EXPECT_EQ(grid.CellRect(1, 1).top(), firstTop - 16);
    // Without a horizontal scroll bar, bringing a cell into view never scrolls sideways.
    grid.setColWidth(1, 250);
    // The first two columns now take 500 points in a grid 300 wide, so cell (2, 30) does not fit
    // sideways and selecting it would tempt the view to scroll.
    grid.setColWidth(2, 250);
    grid.SelectCell(2, 30);
    EXPECT_EQ(grid.HScrollValue(), 0);
    EXPECT_FALSE(grid.HorizontalScrollbar());
}

} // namespace
