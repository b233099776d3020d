#include "app/window/cstyle_direct_editing.h"

#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace orrimo {

namespace {
// Room kept for a scroll bar along the right edge, and along the bottom when the grid shows one.
constexpr int kScrollBar = 16;

// Restores the nesting depth when an Edit returns, however it returns.
struct DepthGuard
{
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};
} // namespace

CStyleDirectEditing::CStyleDirectEditing(QWidget* parent) : QLineEdit(parent)
{
    hide();
}

bool CStyleDirectEditing::editing() const
{
    return gui::TabPanel::controlVisible(this);
}

void CStyleDirectEditing::setEditing(bool on)
{
    // Through the page binding, so that the field shows only on its page.
    gui::TabPanel::setControlVisible(this, on);
}

void CStyleDirectEditing::raiseOpen()
{
    emit Open();
    setEditing(false);
}

void CStyleDirectEditing::Edit(gui::StyleGrid* grid, int column, int row, int cellLeft, int cellTop, int cellWidth,
                               int cellHeight, int, int)
{
    if (!grid)
        return;
    DepthGuard guard(m_depth);
    if (m_depth == 1)
        m_restarts = 0;

    if (editing())
        DoneEditing();
    src = grid;
    X = column;
    Y = row;
    m_cell = QPersistentModelIndex(grid->model()->index(row - 1, column - 1));
    watchRows(grid->model());

    const int bottomAllowance = grid->HorizontalScrollbar() ? kScrollBar : 0;
    const QRect g = grid->geometry();
    const int left = g.left() + cellLeft + 1;
    const int top = g.top() + cellTop + 1;
    int width = cellWidth;
    if (g.left() + g.width() - kScrollBar < left + cellWidth)
        width = g.width() - cellLeft - kScrollBar;
    // A cell that starts past the visible right limit still gets a field, one point wide.
    width = std::max(width, 1);
    setGeometry(left, top, width, cellHeight);

    // A cell below the visible area: scroll one row and edit the same cell again at its new place. The
    // restarts stop when scrolling no longer moves the grid; the field is then shown, clipped.
    if (g.top() + g.height() - bottomAllowance < y() + height()) {
        const int before = grid->VScrollValue();
        grid->setVScrollValue(before + 1);
        if (grid->VScrollValue() != before) {
            ++m_restarts;
            grid->EditCell(column, row);
            return;
        }
    } else if (g.left() + g.width() < x() + this->width() && cellLeft != 0) {
        const int before = grid->HScrollValue();
        grid->setHScrollValue(before + 1);
        if (grid->HScrollValue() != before) {
            ++m_restarts;
            grid->EditCell(column, row);
            return;
        }
    }

    setText(grid->CellText(X, Y));
    QFont f = font();
    f.setFamily(grid->CellFontName(X, Y));
    f.setPixelSize(std::max(grid->CellFontSize(X, Y), 1));
    setFont(f);
    setEditing(true);
    raise();
    setFocus(Qt::OtherFocusReason);
    update();
}

void CStyleDirectEditing::DoneEditing()
{
    setEditing(false);
    if (!src || !findEditedCell())
        return;
    const QString value = m_filter ? m_filter(text()) : text();
    src->setCellText(X, Y, value);
}

bool CStyleDirectEditing::findEditedCell()
{
    if (!src || !m_cell.isValid() || m_cell.model() != src->model())
        return false;
    X = m_cell.column() + 1;
    Y = m_cell.row() + 1;
    return true;
}

void CStyleDirectEditing::watchRows(QAbstractItemModel* model)
{
    const auto follow = &CStyleDirectEditing::followEditedRow;
    connect(model, &QAbstractItemModel::rowsRemoved, this, follow, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::rowsInserted, this, follow, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::rowsMoved, this, follow, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::modelReset, this, follow, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::layoutChanged, this, follow, Qt::UniqueConnection);
}

void CStyleDirectEditing::followEditedRow()
{
    if (!editing() || !src)
        return;
    if (!findEditedCell()) {
        setEditing(false); // nothing is written: the row is gone
        return;
    }
    move(x(), src->geometry().top() + src->CellRect(X, Y).top() + 1);
}

bool CStyleDirectEditing::event(QEvent* e)
{
    // Tab never reaches keyPressEvent (it moves the focus), so keys are taken here.
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        int code = 0;
        if (ke->key() == Qt::Key_Tab)
            code = 9;
        else if (ke->key() == Qt::Key_Return)
            code = 13;
        if (code != 0 && keyDown(code)) {
            e->accept();
            return true;
        }
    }
    return QLineEdit::event(e);
}

bool CStyleDirectEditing::keyDown(int code)
{
    if (!src)
        return false;
    if (code == 9) {
        if (MoveNextOnTab && X < src->Cols())
            moveRight();
        else
            DoneEditing();
        return true;
    }
    if (code == 13) {
        if (MoveNextOnEnter)
            moveDown();
        else
            DoneEditing();
        return true;
    }
    return false;
}

void CStyleDirectEditing::moveRight()
{
    gui::StyleGrid* grid = src;
    const int before = grid->FirstSelectedColumn();
    grid->LockDrawing(true);
    grid->MoveSelectionRight();
    const int after = grid->FirstSelectedColumn();
    if (after != before) {
        const int row = Y;
        DoneEditing();
        grid->LockDrawing(false);
        grid->EditCell(after, row);
    } else {
        grid->LockDrawing(false);
        update();
    }
}

void CStyleDirectEditing::moveDown()
{
    gui::StyleGrid* grid = src;
    const int before = grid->FirstSelectedRow();
    grid->LockDrawing(true);
    grid->MoveSelectionDown();
    const int after = grid->FirstSelectedRow();
    if (after != before) {
        const int col = X;
        DoneEditing();
        grid->LockDrawing(false);
        grid->EditCell(col, after);
    } else {
        grid->LockDrawing(false);
        update();
    }
}

void CStyleDirectEditing::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // Hiding the field also takes its focus away; only a loss of focus during an edit commits (leaving the
    // page, a click elsewhere).
    if (editing())
        DoneEditing();
}

} // namespace orrimo
