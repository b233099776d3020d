/*
 * Makes a QTableWidget behave as a simple list with in-place editing. Rows enter through
 * InsertRow, which gives each cell an item whose flags come from m_editable; the setters and
 * EditCell rely on those items being there. An editor's life runs from edit, which notes the cell
 * in m_editing, to the delegate's closeEditor, which turns that note into CellLostFocus. Mouse
 * presses pass through viewportEvent first, where a click handler may swallow them.
 */
#include "platform/gui/list_box.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <stdexcept>

namespace gui {

ListBox::ListBox(QWidget* parent) : QTableWidget(0, 1, parent)
{
    m_editable.assign(1, false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // These triggers take effect just in cells whose item carries ItemIsEditable.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setDragEnabled(false);
    setWordWrap(false);
    // Tab and Shift+Tab leave the list for the next and previous control; the arrow keys move within it.
    setTabKeyNavigation(false);
    // Horizontal lines between the rows only.
    setShowGrid(false);
    setStyleSheet(QStringLiteral("QTableView::item { border-bottom: 1px solid #B4B4B4; }"));
    connect(this, &QTableWidget::itemSelectionChanged, this, &ListBox::Change);
    // The delegate closes the editor after a commit and after a cancel alike, so both report
    // CellLostFocus.
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        const QPersistentModelIndex was = m_editing;
        // Cleared before the signal, so that a slot which opens the next editor does not have its
        // new m_editing wiped.
        m_editing = QPersistentModelIndex();
        // The persistent index follows its cell when rows are inserted or removed above it. If the
        // edited row itself is gone, the index is invalid and nothing is reported.
        if (was.isValid())
            emit CellLostFocus(was.row(), was.column());
    });
}

void ListBox::checkRow(int row) const
{
    if (row < 0 || row >= rowCount())
        throw std::out_of_range(
            QStringLiteral("List box %1: no row %2 (of %3)").arg(objectName()).arg(row).arg(rowCount()).toStdString());
}

void ListBox::AddRow(const QString& text)
{
    InsertRow(rowCount(), text);
}

void ListBox::InsertRow(int row, const QString& text)
{
    // A row equal to rowCount() is allowed and appends, which is how AddRow works.
    if (row < 0 || row > rowCount())
        throw std::out_of_range(
            QStringLiteral("List box %1: cannot insert row %2").arg(objectName()).arg(row).toStdString());
    insertRow(row);
    for (int c = 0; c < columnCount(); ++c) {
        // The text goes to the first column; further columns start empty.
        auto* it = new QTableWidgetItem(c == 0 ? text : QString());
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (m_editable[c])
            flags |= Qt::ItemIsEditable;
        it->setFlags(flags);
        setItem(row, c, it);
    }
}

void ListBox::RemoveRow(int row)
{
    checkRow(row);
    removeRow(row);
}

QString ListBox::List(int row) const
{
    return Cell(row, 0);
}

void ListBox::setList(int row, const QString& text)
{
    setCell(row, 0, text);
}

QString ListBox::Cell(int row, int col) const
{
    checkRow(row);
    if (col < 0 || col >= columnCount())
        throw std::out_of_range("List box column out of range");
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

void ListBox::setCell(int row, int col, const QString& text)
{
    checkRow(row);
    if (col < 0 || col >= columnCount())
        throw std::out_of_range("List box column out of range");
    item(row, col)->setText(text);
}

int ListBox::ListIndex() const
{
    // selectedRows() reports rows selected in full, which suits the SelectRows behaviour; single
    // selection leaves at most one.
    const auto rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListBox::setListIndex(int row)
{
    if (row < 0) {
        clearSelection();
        return;
    }
    checkRow(row);
    // Moves the current cell along with the selection, so the arrow keys go on from the row chosen
    // here.
    setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString ListBox::Text() const
{
    const int i = ListIndex();
    return i < 0 ? QString() : List(i);
}

void ListBox::setHasHeading(bool shown)
{
    horizontalHeader()->setVisible(shown);
}

void ListBox::setColumnEditable(int col, bool editable)
{
    if (col < 0 || col >= columnCount())
        throw std::out_of_range("List box column out of range");
    m_editable[col] = editable;
    // Items made earlier carry their own flags and must be updated one by one; rows added later
    // take theirs from m_editable.
    for (int r = 0; r < rowCount(); ++r) {
        QTableWidgetItem* it = item(r, col);
        it->setFlags(editable ? it->flags() | Qt::ItemIsEditable : it->flags() & ~Qt::ItemIsEditable);
    }
}

bool ListBox::ColumnEditable(int col) const
{
    // A column outside the list gives false instead of throwing, so EditCell quietly does nothing
    // for it.
    return col >= 0 && col < columnCount() && m_editable[col];
}

void ListBox::EditCell(int row, int col)
{
    checkRow(row);
    if (!ColumnEditable(col))
        return;
    setCurrentCell(row, col);
    editItem(item(row, col));
}

void ListBox::setCellClickHandler(std::function<bool(int, int, int, int)> handler)
{
    m_cellClick = std::move(handler);
}

bool ListBox::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Double clicks, the edit key and EditCell all arrive here. The base refuses a cell that is
    // not editable or a trigger that is not enabled, and m_editing then keeps its value.
    const bool started = QTableWidget::edit(index, trigger, event);
    if (started)
        m_editing = index;
    return started;
}

bool ListBox::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && m_cellClick) {
        const auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex idx = indexAt(me->position().toPoint());
        if (idx.isValid()) {
            const QRect r = visualRect(idx);
            // The handler gets the position within the cell: a press at (5, 52) in a cell whose
            // top left is (0, 40) arrives as (5, 12).
            const QPoint p = me->position().toPoint() - r.topLeft();
            // Stopping the press here also keeps the table from changing the selection.
            if (m_cellClick(idx.row(), idx.column(), p.x(), p.y()))
                return true;
        }
    }
    return QTableWidget::viewportEvent(event);
}

} // namespace gui
