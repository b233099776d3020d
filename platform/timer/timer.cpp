/*
 * A timer with off, single and repeating modes over one QTimer, plus a microsecond clock and
 * random helpers. In single mode `m_deadline` says when Action is due and `m_armedUntil` when the
 * QTimer fires, which may be earlier; fired() then arms it again for the rest.
 */
#include "platform/timer/timer.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cmath>

namespace platform {

Timer::Timer(QObject* parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Timer::fired);
}

void Timer::setMode(int mode)
{
    m_mode = (mode == ModeSingle || mode == ModeMultiple) ? mode : ModeOff;
    restart();
}

void Timer::setPeriod(int milliseconds)
{
    m_period = milliseconds < 0 ? 0 : milliseconds;
    if (m_timer.isActive())
        restart();
}

void Timer::Reset()
{
    if (m_mode != ModeOff)
        restart();
}

void Timer::restart()
{
    if (m_mode == ModeOff) {
        m_timer.stop();
        return;
    }
    m_deadline = QDeadlineTimer(m_period, Qt::PreciseTimer);
    // With a period of 100 ms, a Reset 30 ms in moves the deadline to 130 and leaves the QTimer to
    // fire at 100, where 30 ms are left.
    if (m_mode == ModeSingle && m_timer.isActive() && m_timer.isSingleShot() && m_armedUntil <= m_deadline)
        return;
    arm(m_period);
}

void Timer::arm(int milliseconds)
{
    m_timer.stop();
    m_timer.setSingleShot(m_mode == ModeSingle);
    m_armedUntil = QDeadlineTimer(milliseconds, Qt::PreciseTimer);
    m_timer.start(milliseconds);
}

void Timer::fired()
{
    if (m_mode == ModeSingle) {
        const qint64 left = m_deadline.remainingTimeNSecs();
        if (left > 0) {
            // Rounded up, so that 0.4 ms left waits 1 ms instead of 0.
            arm(int((left + 999999) / 1000000));
            return;
        }
        // Set before the signal, so that a handler can start the timer again.
        m_mode = ModeOff;
    }
    emit Action();
}

double Microseconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<double>(clock.nsecsElapsed()) / 1000.0;
}

double RandomFraction()
{
    return QRandomGenerator::global()->generateDouble();
}

int RandomPortInRange(int first, int last)
{
    // The fraction stays below 1, so `last` is not reached when it is above `first`: 1000 to 1003
    // gives 1000, 1001 or 1002.
    return static_cast<int>(std::trunc(first + RandomFraction() * (static_cast<double>(last) - first)));
}

} // namespace platform
