/*
 * Paints a warning sign in code and cuts it out of its white background. The picture and the mask
 * are drawn separately from one shared outline, and the last function joins them into a pixmap
 * with see-through corners.
 */
#include "tools/launcher/warning_picture.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace tessaly {

namespace {

QPainterPath triangle()
{
    QPainterPath path;
    path.moveTo(47, 6);
    path.lineTo(89, 84);
    path.lineTo(5, 84);
    path.closeSubpath();
    return path;
}

} // namespace

QPixmap Warning()
{
    // The 4-wide pen reaches about 2 beyond the outline, so the base at y 84 ends near 86, inside
    // the height of 93.
    QImage image(94, 93, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x30, 0x00), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xFF, 0xCC, 0x00));
    p.drawPath(triangle());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(42, 30, 10, 32), 4, 4);
    p.drawEllipse(QRectF(41.5, 67, 11, 11));
    p.end();
    return QPixmap::fromImage(image);
}

QBitmap WarningMask()
{
    QImage image(94, 93, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Same pen width as in the picture; a thinner one would cut into the dark border.
    p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::black);
    p.drawPath(triangle());
    p.end();
    return QBitmap::fromImage(image.createAlphaMask());
}

QPixmap MaskedWarning()
{
    QPixmap picture = Warning();
    picture.setMask(WarningMask());
    return picture;
}

} // namespace tessaly
