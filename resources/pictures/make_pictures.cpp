// Draws the program's pictures (grid status icons, the daemon picture, the remote-calendar badge and the
// application icon) as PNG files with transparency into the current folder. Run it again after a change:
//   g++ -std=c++20 -fPIC make_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_pictures
//   QT_QPA_PLATFORM=offscreen /tmp/make_pictures
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// Renders a fixed set of small pictures in code and writes each as a PNG file named after it. For
// each picture main calls save with a name, a size and a drawing function; save prepares a
// transparent image, lets the function paint on it and stores the result. The page outline is
// shared by the file and ical pictures. Within a picture the order of calls matters, since later
// shapes cover earlier ones.
void save(const char* name, int w, int h, const std::function<void(QPainter&)>& draw)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // Painting has to be finished before the image is saved.
    p.end();
    img.save(QString::fromLatin1(name) + ".png");
}

void page(QPainter& p, QColor fill)
{
    QPainterPath path;
    // Most coordinates end in .5 so that the one-pixel pen fills whole pixels instead of blurring
    // over two.
    path.moveTo(3, 1.5);
    path.lineTo(10, 1.5);
    path.lineTo(13.5, 5);
    path.lineTo(13.5, 14.5);
    path.lineTo(3, 14.5);
    path.closeSubpath();
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(fill);
    p.drawPath(path);
    // These two lines close the cut corner into a folded triangle.
    p.drawLine(QPointF(10, 1.5), QPointF(10, 5));
    p.drawLine(QPointF(10, 5), QPointF(13.5, 5));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    save("folder", 16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(150, 110, 30), 1));
        p.setBrush(QColor(240, 200, 90));
        p.drawRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
        // Drawn after the tab, so the body covers the tab's lower edge.
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 8.5), 1, 1);
    });
    save("file", 16, 16, [](QPainter& p) { page(p, Qt::white); });
    save("ical", 16, 16, [](QPainter& p) {
        page(p, Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 40, 40));
        p.drawRect(QRectF(3.5, 6, 9.5, 2.5));
        p.setBrush(QColor(120, 120, 120));
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRect(QRectF(4.5 + c * 3, 9.5 + r * 2.5, 1.6, 1.6));
    });
    // Draws nothing: a fully transparent picture of the same size as the other small icons.
    save("rien", 16, 16, [](QPainter&) {});
    save("OKImage", 16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(30, 150, 50), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    });
    save("failedImage", 16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(210, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    });
    save("update", 16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(30, 90, 200), 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc runs from 60 to 330 degrees and leaves a quarter open on the right.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 200));
        // The arrowhead sits over the arc's start, near (10.5, 3.7).
        p.drawPolygon(QPolygonF({QPointF(9, 1), QPointF(14, 3.5), QPointF(9.5, 6.5)}));
    });
    save("Daemon", 32, 32, [](QPainter& p) {
        // A gear: the daemon at work.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 110, 160));
        p.translate(16, 16);
        // Eight turns of 45 degrees make a full circle. Each tooth spans 7 to 14 from the centre,
        // so the wheel of radius 10 drawn next covers its inner end.
        for (int i = 0; i < 8; ++i) {
            p.drawRoundedRect(QRectF(-2.5, -14, 5, 7), 1, 1);
            p.rotate(45);
        }
        p.drawEllipse(QPointF(0, 0), 10, 10);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(0, 0), 4, 4);
    });
    save("GoogleAgenda", 72, 29, [](QPainter& p) {
        // A calendar page with a globe: remote calendars.
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(4.5, 3.5, 24, 22), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 40, 40));
        // Starts at the inner edge of the one-pixel border, which covers 4 to 5 across, so the
        // frame stays visible.
        p.drawRect(QRectF(5, 4, 23, 6));
        p.setPen(QPen(QColor(40, 110, 190), 1.5));
        p.setBrush(QColor(200, 225, 250));
        p.drawEllipse(QPointF(50, 14.5), 11, 11);
        p.drawLine(QPointF(39, 14.5), QPointF(61, 14.5));
        p.drawEllipse(QPointF(50, 14.5), 5, 11);
    });
    save("icone", 48, 48, [](QPainter& p) {
        // A calendar page lifted by an arrow: calendars published on the web.
        p.setPen(QPen(QColor(80, 80, 80), 1.5));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(5, 9, 32, 33), 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 40, 40));
        // Inset by 0.75, half the pen width, to keep the border visible.
        p.drawRoundedRect(QRectF(5.75, 9.75, 30.5, 8), 2, 2);
        p.setBrush(QColor(120, 120, 120));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                p.drawRect(QRectF(9 + c * 7, 21 + r * 6.5, 4, 4));
        p.setBrush(QColor(30, 150, 60));
        // Drawn last, because the arrow overlaps the page's right edge and the red band.
        p.drawPolygon(QPolygonF({QPointF(40, 3), QPointF(47, 13), QPointF(43, 13), QPointF(43, 24),
                                 QPointF(37, 24), QPointF(37, 13), QPointF(33, 13)}));
    });
    return 0;
}
