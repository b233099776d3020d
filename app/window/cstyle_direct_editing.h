#pragma once
// A one-line field that edits one cell of a grid in place: laid over the cell with the cell's text, font and
// size, it writes its text back into the cell when the edit ends (Tab, Return, loss of focus, or the next
// edit). With its navigation switches on, Tab moves the edit one cell right and Return one cell down.
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <functional>

class QAbstractItemModel;

namespace gui {
class StyleGrid;
}

namespace orrimo {

class CStyleDirectEditing : public QLineEdit
{
    Q_OBJECT
public:
    explicit CStyleDirectEditing(QWidget* parent = nullptr);

    QPointer<gui::StyleGrid> src; // the grid whose cell is (or was last) edited
    int X = 0;                    // column of the edited cell, from 1
    int Y = 0;                    // row of the edited cell, from 1; follows the row when rows above it come or go
    bool MoveNextOnEnter = true;
    bool MoveNextOnTab = true;

    // Starts an edit of cell (column, row); the rectangle is the cell's, measured from the grid's top-left
    // corner. The last two arguments are not used.
    void Edit(gui::StyleGrid* grid, int column, int row, int cellLeft, int cellTop, int cellWidth, int cellHeight, int,
              int);
    // Ends the edit: hides the field and writes its text into the edited cell. The edit belongs to the row it
    // began on: when rows above it were added or removed meanwhile it is written where that row now stands, and
    // when the row itself was removed the text is dropped.
    void DoneEditing();

    // Applied to the text before it is written into the cell (none by default).
    void setCommitFilter(std::function<QString(const QString&)> filter) { m_filter = std::move(filter); }

    // True while an edit runs (the field's own visibility).
    bool editing() const;

    // Raises Open, then hides the field; the window calls it once when its controls are built.
    void raiseOpen();

    // Edit restarts after scrolling, counted since the last Edit that came from outside (for tests).
    int restarts() const { return m_restarts; }

signals:
    void Open();

protected:
    bool event(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void setEditing(bool on);
    // Brings X and Y to where the edited cell now stands; false when its row is gone.
    bool findEditedCell();
    void watchRows(QAbstractItemModel* model);
    // After rows of the grid came or went during an edit: the field moves with its row, or closes without
    // writing anything when its row was removed.
    void followEditedRow();
    bool keyDown(int code);
    void moveRight();
    void moveDown();

    std::function<QString(const QString&)> m_filter;
    QPersistentModelIndex m_cell; // the edited cell, kept up to date by the grid as rows come and go
    int m_depth = 0;
    int m_restarts = 0;
};

} // namespace orrimo
