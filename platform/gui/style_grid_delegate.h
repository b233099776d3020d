#pragma once
// Draws the cells of a StyleGrid: row colours, pictures at their placement, progress bars, check boxes, text.
#include <QStyledItemDelegate>

namespace gui {

class StyleGrid;

namespace gridrole {
inline constexpr int PictureLeft = Qt::UserRole + 1;
inline constexpr int PictureTop = Qt::UserRole + 2;
inline constexpr int ProgressValue = Qt::UserRole + 3;
inline constexpr int ProgressMaximum = Qt::UserRole + 4;
inline constexpr int LastCheckState = Qt::UserRole + 5;
inline constexpr int CheckIndent = Qt::UserRole + 6;
inline constexpr int ProgressTopIndent = Qt::UserRole + 7;
} // namespace gridrole

class StyleGridDelegate : public QStyledItemDelegate
{
public:
    explicit StyleGridDelegate(StyleGrid* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    StyleGrid* m_grid;
};

} // namespace gui
