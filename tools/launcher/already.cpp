/*
 * A small fixed-size, stay-on-top window that shows a message beside a warning picture and then
 * ends the program. The constructor leaves the timer off; showMessage() starts it, and its Action
 * signal leads to quit().
 */
#include "tools/launcher/already.h"

#include "platform/gui/canvas.h"
#include "platform/gui/fonts.h"
#include "tools/launcher/warning_picture.h"

#include <QCoreApplication>
#include <QLabel>

namespace tessaly {

Already::Already(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("Already"));
    setWindowTitle(QString());
    setFixedSize(250, 102);
    // Set before any timer can fire, since Timer1_Action() calls it unchecked; a replacement must
    // be callable too.
    quit = [] { QCoreApplication::exit(0); };

    auto* canvas = new gui::Canvas(this);
    canvas->setObjectName(QStringLiteral("Canvas1"));
    canvas->setGeometry(8, 4, 94, 93);
    canvas->setBackdrop(MaskedWarning());

    m_stInfo = new QLabel(this);
    m_stInfo->setObjectName(QStringLiteral("STInfo"));
    m_stInfo->setGeometry(114, 27, 130, 61);
    // Markup characters in a message appear literally instead of being read as rich text.
    m_stInfo->setTextFormat(Qt::PlainText);
    m_stInfo->setWordWrap(true);
    m_stInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stInfo->setFont(gui::controlFont(0));
    m_stInfo->setStyleSheet(QStringLiteral("color: #000000;"));

    m_timer1 = new platform::Timer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setPeriod(3000);
    m_timer1->setMode(platform::Timer::ModeOff);
    connect(m_timer1, &platform::Timer::Action, this, &Already::Timer1_Action);
}

void Already::showMessage(const QString& text)
{
    // The window isn't shown from here; repaint() draws the label at once, without waiting for the
    // event loop, if it is visible.
    m_stInfo->setText(text);
    m_stInfo->repaint();
    m_timer1->setMode(platform::Timer::ModeSingle);
}

QString Already::message() const
{
    return m_stInfo->text();
}

void Already::Timer1_Action()
{
    quit();
}

} // namespace tessaly
