/*
 * Paints a cell in layers: first the row or selection colour over the whole rectangle, then the
 * content that the column's kind calls for. The kind is asked of the grid, whose columns count
 * from 1 while the model's count from 0, hence the + 1. Offsets, indents and progress values come
 * from the item's own data roles. Painting and event handling shift a check box cell by the same
 * indent, so the two must change together.
 */
#include "platform/gui/style_grid_delegate.h"

#include "platform/gui/style_grid.h"

#include <QApplication>
#include <QPainter>

namespace gui {

StyleGridDelegate::StyleGridDelegate(StyleGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void StyleGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    // Rows count from 1: the first row is an odd one.
    const QColor back = selected                 ? StyleGrid::selectionColor()
                        : (index.row() % 2 == 0) ? StyleGrid::oddRowColor()
                                                 : StyleGrid::evenRowColor();
    // Text drawn below has its selected state removed, or the style could paint its own highlight
    // over this colour.
    painter->fillRect(option.rect, back);

    const auto kind = m_grid->CellFactoryID(index.column() + 1);
    if (kind == StyleGrid::PictureCell) {
        const QPixmap pic = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!pic.isNull()) {
            const QPoint at = option.rect.topLeft() + QPoint(index.data(gridrole::PictureLeft).toInt(),
                                                             index.data(gridrole::PictureTop).toInt());
            // The clip cuts a picture that reaches past its cell; restoring the painter keeps that
            // clip from affecting later drawing.
            painter->save();
            painter->setClipRect(option.rect);
            painter->drawPixmap(at, pic);
            painter->restore();
        }
        QStyleOptionViewItem textOption(option);
        textOption.state &= ~QStyle::State_Selected;
        // Only the left edge moves, so the text area narrows: in a cell starting at 100, a picture
        // 16 wide makes the text area start at 124.
        textOption.rect.setLeft(option.rect.left() + (pic.isNull() ? 0 : pic.width() + 8));
        QStyleOptionViewItem plain(textOption);
        initStyleOption(&plain, index);
        // This clearing has to follow initStyleOption, which fills in the picture again from the
        // index; done earlier, the picture would be drawn twice.
        plain.icon = QIcon();
        plain.features &= ~QStyleOptionViewItem::HasDecoration;
        plain.backgroundBrush = Qt::NoBrush;
        plain.palette.setColor(QPalette::Text, Qt::black);
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
        return;
    }
    if (kind == StyleGrid::ProgressCell) {
        const int maximum = index.data(gridrole::ProgressMaximum).toInt();
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2 + index.data(gridrole::ProgressTopIndent).toInt(), -2, -2);
        bar.minimum = 0;
        // A range of 0 to 0 would mean a busy indicator, so the maximum is at least 1. The value
        // is then clamped: 7 of 5 draws as 5, and -3 as 0.
        bar.maximum = maximum > 0 ? maximum : 1;
        bar.progress = qBound(0, index.data(gridrole::ProgressValue).toInt(), bar.maximum);
        bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
        bar.textVisible = false;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
        return;
    }
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_Selected;
    plain.state &= ~QStyle::State_HasFocus;
    if (kind == StyleGrid::CheckBoxCell)
        plain.rect.setLeft(option.rect.left() + index.data(gridrole::CheckIndent).toInt());
    plain.palette.setColor(QPalette::Text, Qt::black);
    QStyledItemDelegate::paint(painter, plain, index);
}

bool StyleGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // A click hits the check box where it is drawn.
    QStyleOptionViewItem shifted(option);
    if (m_grid->CellFactoryID(index.column() + 1) == StyleGrid::CheckBoxCell)
        shifted.rect.setLeft(option.rect.left() + index.data(gridrole::CheckIndent).toInt());
    return QStyledItemDelegate::editorEvent(event, model, shifted, index);
}

} // namespace gui
