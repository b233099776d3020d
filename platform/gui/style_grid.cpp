/*
 * Presents a QTableWidget as a grid whose columns and rows count from 1; the methods check their
 * arguments and convert to Qt's 0-based indexes. Each column has a kind in m_kinds, and initRow
 * turns the kinds into items and flags for a row. Columns should be set up before rows are added,
 * since setCols creates no items for existing rows. Ticks made by the user come out as CellAction,
 * told apart from the grid's own changes by m_settingCheck and LastCheckState. Editing is left to
 * listeners of OnEditCell, who receive the cell's rectangle.
 */
#include "platform/gui/style_grid.h"

#include "platform/gui/style_grid_delegate.h"

#include <QHeaderView>
#include <QScrollBar>
#include <stdexcept>

namespace gui {

StyleGrid::StyleGrid(QWidget* parent) : QTableWidget(parent)
{
    // A view does not take ownership of its delegate, so the parent is what gets it deleted.
    setItemDelegate(new StyleGridDelegate(this));
    // The table's built-in editors stay shut; a double click or EditCell emits OnEditCell instead.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // With scrolling per item, the scroll bar values count rows and columns, not pixels.
    // VScrollValue and HScrollValue pass on those units.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    // The minimum has to drop to 0 for the default of 0 to hold. New columns therefore have no
    // width until setColWidth gives them one.
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultSectionSize(0);
    setWordWrap(false);
    setFocusPolicy(Qt::StrongFocus);
    // Tab and Shift+Tab move the focus to the next and previous control of the window; the arrow keys move
    // within the grid. (A table's own Tab walk from cell to cell wraps round and never leaves it.)
    setTabKeyNavigation(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, backgroundColor());
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #B4B4B4; }"));

    connect(this, &QTableWidget::itemSelectionChanged, this, &StyleGrid::SelectionChanged);
    // itemChanged fires for any change of an item's data, such as its text or picture, so the
    // steps below narrow it down to a changed tick.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_settingCheck || CellFactoryID(item->column() + 1) != CheckBoxCell)
            return;
        const QVariant now = item->data(Qt::CheckStateRole);
        if (now == item->data(gridrole::LastCheckState))
            return;
        // Storing the role changes the item and fires itemChanged again; the flag ends that nested
        // call at once. The new state is recorded before CellAction goes out, so a slot that
        // alters the cell again compares with the right value.
        m_settingCheck = true;
        item->setData(gridrole::LastCheckState, now);
        m_settingCheck = false;
        emit CellAction(item->column() + 1, item->row() + 1);
    });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row0, int col0) {
        const QRect r = CellRect(col0 + 1, row0 + 1);
        // The Qt signal carries no position, so it is taken from the cursor and made relative to
        // the cell. Both points are in the grid's own coordinates.
        const QPoint local = mapFromGlobal(QCursor::pos()) - r.topLeft();
        emit CellDblClick(col0 + 1, row0 + 1, local.x(), local.y());
        // The final true marks a double click; EditCell sends false.
        emit OnEditCell(col0 + 1, row0 + 1, r.left(), r.top(), r.width(), r.height(), true);
    });
}

QColor StyleGrid::oddRowColor()
{
    return QColor(0xE4, 0xFF, 0xF5);
}
QColor StyleGrid::evenRowColor()
{
    return QColor(0xFF, 0xFF, 0xFF);
}
QColor StyleGrid::selectionColor()
{
    return QColor(0xC1, 0xC8, 0xEB);
}
QColor StyleGrid::backgroundColor()
{
    return QColor(0xE1, 0xE1, 0xE1);
}

void StyleGrid::setCols(int count)
{
    setColumnCount(count);
    // Keeps one kind per column: existing columns retain theirs, added ones start as TextCell, and
    // a negative count is treated as 0.
    m_kinds.resize(std::max(count, 0), TextCell);
}

void StyleGrid::checkColumn(int col) const
{
    if (col < 1 || col > Cols())
        throw std::out_of_range(
            QStringLiteral("Grid %1: no column %2 (of %3)").arg(objectName()).arg(col).arg(Cols()).toStdString());
}

void StyleGrid::checkCell(int col, int row) const
{
    checkColumn(col);
    if (row < 1 || row > Rows())
        throw std::out_of_range(
            QStringLiteral("Grid %1: no row %2 (of %3)").arg(objectName()).arg(row).arg(Rows()).toStdString());
}

void StyleGrid::setCellFactoryID(int col, CellFactory kind)
{
    checkColumn(col);
    m_kinds[col - 1] = kind;
    // Rows already present need their flags renewed, and cells that have no item get one here.
    for (int r = 0; r < rowCount(); ++r)
        initRow(r);
    viewport()->update();
}

StyleGrid::CellFactory StyleGrid::CellFactoryID(int col) const
{
    checkColumn(col);
    return m_kinds[col - 1];
}

int StyleGrid::ColWidth(int col) const
{
    checkColumn(col);
    return columnWidth(col - 1);
}

void StyleGrid::setColWidth(int col, int width)
{
    checkColumn(col);
    setColumnWidth(col - 1, width);
}

QString StyleGrid::HeaderTitle(int col) const
{
    checkColumn(col);
    const QTableWidgetItem* h = horizontalHeaderItem(col - 1);
    return h ? h->text() : QString();
}

void StyleGrid::setHeaderTitle(int col, const QString& title)
{
    checkColumn(col);
    // The table takes ownership of the new item and deletes the one it replaces.
    setHorizontalHeaderItem(col - 1, new QTableWidgetItem(title));
}

bool StyleGrid::HeaderVisible() const
{
    return !horizontalHeader()->isHidden();
}

void StyleGrid::setHeaderVisible(bool visible)
{
    horizontalHeader()->setVisible(visible);
}

int StyleGrid::DefaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void StyleGrid::setDefaultRowHeight(int height)
{
    // Lowering the minimum first lets rows be smaller than the style's own minimum section size.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
}

bool StyleGrid::AreaSelection() const
{
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void StyleGrid::setAreaSelection(bool several)
{
    setSelectionMode(several ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool StyleGrid::HorizontalScrollbar() const
{
    // Tells whether the bar is on screen now. After setHorizontalScrollbar(true) this is still
    // false while all columns fit or the grid is hidden.
    return horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && horizontalScrollBar()->isVisible();
}

void StyleGrid::setHorizontalScrollbar(bool shown)
{
    setHorizontalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// May be run repeatedly on a row: items that exist keep their text, picture and tick, and just
// their flags are set anew.
void StyleGrid::initRow(int row0)
{
    for (int c = 0; c < columnCount(); ++c) {
        QTableWidgetItem* it = item(row0, c);
        if (!it) {
            it = new QTableWidgetItem;
            setItem(row0, c, it);
        }
        // ItemIsEditable is left out, in keeping with the editing done outside the table.
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (m_kinds[c] == CheckBoxCell) {
            flags |= Qt::ItemIsUserCheckable;
            // The role stays invalid until a state is first set, so a tick made earlier survives
            // when setCellFactoryID visits the row again.
            if (!it->data(Qt::CheckStateRole).isValid()) {
                // The starting state is not a user's action, so CellAction is held back while it
                // is set.
                m_settingCheck = true;
                it->setCheckState(Qt::Unchecked);
                it->setData(gridrole::LastCheckState, it->data(Qt::CheckStateRole));
                m_settingCheck = false;
            }
        }
        it->setFlags(flags);
    }
}

int StyleGrid::AddRow(const QStringList& texts)
{
    InsertRow(Rows() + 1, texts);
    return Rows();
}

void StyleGrid::InsertRow(int row, const QStringList& texts)
{
    // Rows() + 1 appends: with 3 rows, 1 to 4 are accepted.
    if (row < 1 || row > Rows() + 1)
        throw std::out_of_range(
            QStringLiteral("Grid %1: cannot insert row %2").arg(objectName()).arg(row).toStdString());
    insertRow(row - 1);
    // insertRow creates no items, so this must come before the texts are set, or item() would give
    // null.
    initRow(row - 1);
    // Surplus texts are ignored, and cells without a text stay empty.
    for (int c = 0; c < texts.size() && c < Cols(); ++c)
        item(row - 1, c)->setText(texts[c]);
}

void StyleGrid::RemoveRow(int row)
{
    // Checking column 1 as well means that a grid without columns throws here.
    checkCell(1, row);
    removeRow(row - 1);
}

void StyleGrid::RemoveRows(int first, int count)
{
    if (count <= 0)
        return;
    // Both ends are checked before anything is removed, so a range that runs past the last row
    // throws and leaves the grid as it was.
    checkCell(1, first);
    checkCell(1, first + count - 1);
    for (int i = 0; i < count; ++i)
        removeRow(first - 1);
}

void StyleGrid::DeleteAllRows()
{
    setRowCount(0);
}

QTableWidgetItem* StyleGrid::item1(int col, int row) const
{
    checkCell(col, row);
    QTableWidgetItem* it = item(row - 1, col - 1);
    // Happens for a column added after the row was made, until initRow has filled the gap.
    if (!it)
        throw std::logic_error("Grid cell without item");
    return it;
}

QString StyleGrid::CellText(int col, int row) const
{
    return item1(col, row)->text();
}

void StyleGrid::setCellText(int col, int row, const QString& text)
{
    item1(col, row)->setText(text);
}

QPixmap StyleGrid::CellPicture(int col, int row) const
{
    return item1(col, row)->data(Qt::DecorationRole).value<QPixmap>();
}

void StyleGrid::setCellPicture(int col, int row, const QPixmap& picture, int left, int top)
{
    QTableWidgetItem* it = item1(col, row);
    // The offsets go in before the picture, so whoever reacts to the picture's change already
    // finds them in place.
    it->setData(gridrole::PictureLeft, left);
    it->setData(gridrole::PictureTop, top);
    it->setData(Qt::DecorationRole, picture);
}

bool StyleGrid::CellChecked(int col, int row) const
{
    return item1(col, row)->checkState() == Qt::Checked;
}

void StyleGrid::setCellChecked(int col, int row, bool checked)
{
    QTableWidgetItem* it = item1(col, row);
    // A change from code must not raise CellAction. LastCheckState is brought along so that the
    // user's next click is still seen as a change.
    m_settingCheck = true;
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    it->setData(gridrole::LastCheckState, it->data(Qt::CheckStateRole));
    m_settingCheck = false;
}

void StyleGrid::setCellCheckIndent(int col, int row, int indent)
{
    item1(col, row)->setData(gridrole::CheckIndent, indent);
}

void StyleGrid::setCellProgressTopIndent(int col, int row, int indent)
{
    item1(col, row)->setData(gridrole::ProgressTopIndent, indent);
}

int StyleGrid::CellProgressValue(int col, int row) const
{
    return item1(col, row)->data(gridrole::ProgressValue).toInt();
}

int StyleGrid::CellProgressMaximum(int col, int row) const
{
    return item1(col, row)->data(gridrole::ProgressMaximum).toInt();
}

void StyleGrid::setCellProgress(int col, int row, int value, int maximum)
{
    QTableWidgetItem* it = item1(col, row);
    // The maximum is stored first, so a reaction to the new value finds the maximum that belongs
    // to it.
    it->setData(gridrole::ProgressMaximum, maximum);
    it->setData(gridrole::ProgressValue, value);
}

QString StyleGrid::CellFontName(int col, int row) const
{
    const QVariant f = item1(col, row)->data(Qt::FontRole);
    return f.isValid() ? f.value<QFont>().family() : font().family();
}

int StyleGrid::CellFontSize(int col, int row) const
{
    const QVariant v = item1(col, row)->data(Qt::FontRole);
    const QFont f = v.isValid() ? v.value<QFont>() : font();
    // A font set in points has a pixel size of -1; its point size is then rounded, so 10.5 gives
    // 11.
    return f.pixelSize() > 0 ? f.pixelSize() : qRound(f.pointSizeF());
}

QRect StyleGrid::CellRect(int col, int row) const
{
    checkCell(col, row);
    const QRect r = visualRect(model()->index(row - 1, col - 1));
    // visualRect counts from the viewport, which starts below the header. With the viewport at (0,
    // 20), a cell at (50, 40) becomes (50, 60) in the grid.
    return r.translated(viewport()->geometry().topLeft());
}

int StyleGrid::FirstSelectedColumn() const
{
    // Whole rows are selected, so the column can come just from the current cell; 0 means there is
    // none.
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? cur.column() + 1 : 0;
}

int StyleGrid::FirstSelectedRow() const
{
    int first = 0;
    // selectedRows() promises no order, hence the search for the smallest. Without a selected row
    // the current cell's row is used, and 0 means neither exists.
    for (const QModelIndex& i : selectionModel()->selectedRows()) {
        if (first == 0 || i.row() + 1 < first)
            first = i.row() + 1;
    }
    if (first == 0 && currentIndex().isValid())
        first = currentIndex().row() + 1;
    return first;
}

bool StyleGrid::RowSelected(int row) const
{
    // Unlike the cell methods, this answers false for a row outside the grid.
    if (row < 1 || row > Rows())
        return false;
    return selectionModel()->isRowSelected(row - 1, QModelIndex());
}

void StyleGrid::SelectCell(int col, int row)
{
    checkCell(col, row);
    // Replaces the whole selection, even when area selection allows several rows.
    setCurrentCell(row - 1, col - 1, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void StyleGrid::MoveSelectionRight()
{
    const int col = FirstSelectedColumn();
    const int row = FirstSelectedRow();
    // Stops at the last column without wrapping to the next row.
    if (col == 0 || row == 0 || col >= Cols())
        return;
    SelectCell(col + 1, row);
}

void StyleGrid::MoveSelectionDown()
{
    // With no current cell the move stays in the first column.
    const int col = std::max(FirstSelectedColumn(), 1);
    const int row = FirstSelectedRow();
    if (row == 0 || row >= Rows())
        return;
    SelectCell(col, row + 1);
}

void StyleGrid::LockDrawing(bool locked)
{
    // Calls do not nest: one LockDrawing(false) resumes drawing however many locks came before.
    setUpdatesEnabled(!locked);
}

int StyleGrid::VScrollValue() const
{
    return verticalScrollBar()->value();
}

void StyleGrid::setVScrollValue(int value)
{
    updateGeometries(); // the scroll range follows rows added since the last layout
    verticalScrollBar()->setValue(value);
}

int StyleGrid::HScrollValue() const
{
    return horizontalScrollBar()->value();
}

void StyleGrid::setHScrollValue(int value)
{
    // Columns or widths may have changed since the last layout; the scroll bar would clamp the
    // value to its old range.
    updateGeometries();
    horizontalScrollBar()->setValue(value);
}

void StyleGrid::EditCell(int col, int row)
{
    // CellRect throws for a cell outside the grid, so no signal goes out for one.
    const QRect r = CellRect(col, row);
    emit OnEditCell(col, row, r.left(), r.top(), r.width(), r.height(), false);
}

void StyleGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The base class may scroll sideways to reveal a cell even when the bar is switched off, and
    // the user would have no bar to scroll back with. The old position is restored in that case,
    // so selecting a cell moves the view vertically at most.
    const int h = horizontalScrollBar()->value();
    QTableWidget::scrollTo(index, hint);
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        horizontalScrollBar()->setValue(h);
}

void StyleGrid::focusInEvent(QFocusEvent* event)
{
    // The base class goes first, so listeners of GotFocus run after the table's own focus
    // handling.
    QTableWidget::focusInEvent(event);
    emit GotFocus();
}

} // namespace gui
