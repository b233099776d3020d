/*
 * Draws a ring of fading ticks that appears to turn. A timer advances m_step and asks for a
 * repaint, and paintEvent derives each tick's shade from m_step alone. Showing, hiding and
 * enabling all lead to updateTimer, so no ticks are spent on a hidden or disabled wheel.
 */
#include "platform/gui/progress_wheel.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

namespace gui {

namespace {
constexpr int kTicks = 12;
// Twelve steps of 80 ms make one turn in 960 ms.
constexpr int kPeriodMs = 80;
} // namespace

ProgressWheel::ProgressWheel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_timer.setInterval(kPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kTicks;
        update();
    });
}

void ProgressWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2.0 - 0.5;
    const qreal inner = outer * 0.45;
    QPen pen;
    pen.setWidthF(qMax<qreal>(1.5, side / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kTicks; ++i) {
        // The tick at the current step is darkest; the ones behind it fade.
        const int age = (m_step - i + kTicks) % kTicks;
        QColor c = isEnabled() ? QColor(40, 40, 40) : QColor(150, 150, 150);
        // At m_step 2, tick 2 has age 0 and is opaque, while tick 3 has age 11 and an alpha of
        // about 0.22.
        c.setAlphaF(1.0 - age / qreal(kTicks) * 0.85);
        pen.setColor(c);
        p.setPen(pen);
        // Angles run clockwise from the top: tick 3 gives a quarter turn and points right.
        const qreal a = 2 * M_PI * i / kTicks;
        p.drawLine(QPointF(inner * qSin(a), -inner * qCos(a)), QPointF(outer * qSin(a), -outer * qCos(a)));
    }
}

void ProgressWheel::showEvent(QShowEvent*)
{
    updateTimer();
}

void ProgressWheel::hideEvent(QHideEvent*)
{
    updateTimer();
}

void ProgressWheel::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        updateTimer();
    QWidget::changeEvent(e);
}

void ProgressWheel::updateTimer()
{
    if (isVisible() && isEnabled())
        m_timer.start();
    else
        m_timer.stop();
}

} // namespace gui
