#pragma once
// The grid of the main window: a table whose columns each hold one kind of cell (text, text with a picture,
// progress bar, check box), addressed as (column, row), both counted from 1. Every index is checked:
// a cell outside the grid throws std::out_of_range.
//
// Editing is not done by the table itself: a double click, or EditCell, raises OnEditCell with the cell's
// rectangle measured from the grid's own top-left corner, and the host lays its own editor over the cell.
#include <QPixmap>
#include <QTableWidget>

namespace gui {

class StyleGrid : public QTableWidget
{
    Q_OBJECT
public:
    enum CellFactory { TextCell = 0, PictureCell = 1, ProgressCell = 2, CheckBoxCell = 3 };

    explicit StyleGrid(QWidget* parent = nullptr);

    // Shape.
    int Cols() const { return columnCount(); }
    void setCols(int count);
    int Rows() const { return rowCount(); }
    void setCellFactoryID(int col, CellFactory kind);
    CellFactory CellFactoryID(int col) const;
    int ColWidth(int col) const;
    void setColWidth(int col, int width);
    QString HeaderTitle(int col) const;
    void setHeaderTitle(int col, const QString& title);
    bool HeaderVisible() const;
    void setHeaderVisible(bool visible);
    int DefaultRowHeight() const;
    void setDefaultRowHeight(int height);
    // Both grid-line directions are drawn or neither.
    void setGridLines(bool shown) { setShowGrid(shown); }
    bool AreaSelection() const;
    void setAreaSelection(bool several);
    bool HorizontalScrollbar() const;
    void setHorizontalScrollbar(bool shown);

    // Rows.
    int AddRow(const QStringList& texts = {}); // returns the new row's number
    void InsertRow(int row, const QStringList& texts = {});
    void RemoveRow(int row);
    void RemoveRows(int first, int count);
    void DeleteAllRows();

    // Cells.
    QString CellText(int col, int row) const;
    void setCellText(int col, int row, const QString& text);
    QPixmap CellPicture(int col, int row) const;
    void setCellPicture(int col, int row, const QPixmap& picture, int left = 0, int top = 0);
    bool CellChecked(int col, int row) const;
    void setCellChecked(int col, int row, bool checked);
    // Room left of a check box, and above a progress bar, in points.
    void setCellCheckIndent(int col, int row, int indent);
    void setCellProgressTopIndent(int col, int row, int indent);
    int CellProgressValue(int col, int row) const;
    int CellProgressMaximum(int col, int row) const;
    void setCellProgress(int col, int row, int value, int maximum);
    QString CellFontName(int col, int row) const;
    int CellFontSize(int col, int row) const;
    // The cell's rectangle measured from the grid's own left and top edges (frame and header included).
    QRect CellRect(int col, int row) const;

    // Selection.
    int FirstSelectedColumn() const; // 0 when nothing is selected
    int FirstSelectedRow() const;    // 0 when nothing is selected
    bool RowSelected(int row) const; // false for a row outside the grid
    void SelectCell(int col, int row);
    void MoveSelectionRight();
    void MoveSelectionDown();

    // Drawing and scrolling.
    void LockDrawing(bool locked);
    int VScrollValue() const;
    void setVScrollValue(int value);
    int HScrollValue() const;
    void setHScrollValue(int value);

    // Raises OnEditCell for (col, row) at once, with the cell's current rectangle.
    void EditCell(int col, int row);
    // Raises ControlCreated; the window calls it once when its controls are built.
    void raiseControlCreated() { emit ControlCreated(); }

    // Colours shared by the grids.
    static QColor oddRowColor();
    static QColor evenRowColor();
    static QColor selectionColor();
    static QColor backgroundColor();

    // Without a horizontal scroll bar, bringing a cell into view scrolls vertically only.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void SelectionChanged();
    void ControlCreated();
    void CellDblClick(int col, int row, int x, int y);
    void CellAction(int col, int row);
    void OnEditCell(int col, int row, int cellLeft, int cellTop, int cellWidth, int cellHeight, bool doubleClick);
    void GotFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void checkColumn(int col) const;
    void checkCell(int col, int row) const;
    QTableWidgetItem* item1(int col, int row) const; // existing or newly made item of a checked cell
    void initRow(int row0);

    std::vector<CellFactory> m_kinds;
    bool m_settingCheck = false;
};

} // namespace gui
