/*
 * Builds the About window in code: the constructor fixes the frame and places labels and icon at
 * pixel rectangles, then Event_Open writes the running version over a placeholder text. open()
 * gives the window no parent, so nothing but its closing ends its life.
 */
#include "app/window/window2.h"

#include "app/window/control_builder.h"
#include "app/window/pictures.h"

#include "platform/gui/canvas.h"

#include <QLabel>

namespace orrimo {

Window2::Window2(const QString& version, QWidget* parent) : QWidget(parent, Qt::Window), m_version(version)
{
    setObjectName(QStringLiteral("Window2"));
    setWindowTitle(QStringLiteral("About"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    ControlBuilder b(this, nullptr);
    const Look centred = Look().size(12).align(Qt::AlignHCenter);
    // The three labels share the name ST0 and differ by index. Event_Open looks up index 0 to show
    // the version, so the two must stay in step.
    b.label(QStringLiteral("ST0"), 0, 0, {102, 54, 100, 20}, QStringLiteral("numero version"), centred);
    b.label(QStringLiteral("ST0"), 1, 0, {104, 36, 100, 20}, QStringLiteral("Version"), centred);
    b.label(QStringLiteral("ST0"), 2, 0, {11, 4, 268, 20}, QStringLiteral("Orrimo, your calendars on the web"),
            centred);
    b.label(QStringLiteral("StaticText1"), gui::kNoIndex, 0, {11, 86, 275, 118},
            QStringLiteral("Orrimo publishes iCalendar files by FTP or into a local folder, sets up a web viewer "
                           "for them and keeps them up to date with its background daemon.\n\n"
                           "Written with Qt."),
            Look().size(10).multiline(true));
    b.canvas(QStringLiteral("Canvas1"), 0, {238, 26, 48, 48}, projectPicture(QStringLiteral("icone")));
    Event_Open();
}

void Window2::Event_Open()
{
    control<QLabel>(QStringLiteral("ST0"), 0)->setText(m_version);
}

Window2* Window2::open(const QString& version)
{
    // The returned pointer dangles once the window has been closed, so a caller must not keep it
    // beyond that.
    auto* w = new Window2(version);
    w->show();
    return w;
}

} // namespace orrimo
