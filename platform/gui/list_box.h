#pragma once
// A list box with one column (or a few), rows and columns counted from 0, whose cells can be edited in place.
// Every row index is checked: a row outside the list throws std::out_of_range.
#include <QHeaderView>
#include <QTableWidget>
#include <functional>

namespace gui {

class ListBox : public QTableWidget
{
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    int ListCount() const { return rowCount(); }
    void AddRow(const QString& text);
    void InsertRow(int row, const QString& text);
    void RemoveRow(int row);
    void DeleteAllRows() { setRowCount(0); }
    QString List(int row) const;
    void setList(int row, const QString& text);
    QString Cell(int row, int col) const;
    void setCell(int row, int col, const QString& text);
    int ListIndex() const;      // -1 when no row is selected
    void setListIndex(int row); // -1 clears the selection
    QString Text() const;       // the selected row's text, empty when none
    bool HasHeading() const { return !horizontalHeader()->isHidden(); }
    void setHasHeading(bool shown);

    // An editable column opens its editor on a double click or through EditCell.
    void setColumnEditable(int col, bool editable);
    bool ColumnEditable(int col) const;
    void EditCell(int row, int col);
    bool Editing() const { return state() == QAbstractItemView::EditingState; }

    // CellClick(row, col, x, y) gives true when the click was handled; it then goes no further.
    void setCellClickHandler(std::function<bool(int row, int col, int x, int y)> handler);
    void raiseOpen() { emit Open(); }

signals:
    void Open();
    void CellLostFocus(int row, int col);
    void Change();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void checkRow(int row) const;

    std::vector<bool> m_editable;
    std::function<bool(int, int, int, int)> m_cellClick;
    QPersistentModelIndex m_editing;
};

} // namespace gui
