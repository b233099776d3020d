/*
 * Draws one picture unscaled from the top left corner, repainting when setBackdrop replaces it; a
 * null picture draws nothing.
 */
#include "platform/gui/canvas.h"

#include <QPainter>

namespace gui {

Canvas::Canvas(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(const QPixmap& picture)
{
    m_backdrop = picture;
    update();
}

void Canvas::paintEvent(QPaintEvent*)
{
    if (m_backdrop.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_backdrop);
}

} // namespace gui
