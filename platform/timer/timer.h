#pragma once
// Timer with the modes the FTP and mail code are written against: 0 off, 1 single (fires once),
// 2 multiple (fires every Period ms). Setting Mode to 1 or 2, or calling Reset, (re)starts the countdown.
// Action is raised from the event loop, never inside the call that armed the timer.
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

namespace platform {

class Timer : public QObject
{
    Q_OBJECT
public:
    enum Mode { ModeOff = 0, ModeSingle = 1, ModeMultiple = 2 };

    explicit Timer(QObject* parent = nullptr);

    int mode() const { return m_mode; }
    void setMode(int mode);
    int period() const { return m_period; }
    // Changing the period of a running timer restarts its countdown.
    void setPeriod(int milliseconds);
    // Restarts the countdown of a running timer; does nothing when it is off.
    void Reset();
    bool isRunning() const { return m_timer.isActive(); }

signals:
    void Action();

private:
    void restart();
    void arm(int milliseconds);
    void fired();

    QTimer m_timer;
    int m_mode = ModeOff;
    int m_period = 1000;
    // A single countdown restarted while it runs keeps its system timer and moves only its deadline (an upload
    // restarts its inactivity countdown for every chunk); the system timer, when it fires before the deadline,
    // waits out the rest.
    QDeadlineTimer m_deadline;
    QDeadlineTimer m_armedUntil; // when the system timer fires
};

// Microseconds since the program started, from a steady clock.
double Microseconds();

// A uniform random fraction in [0, 1).
double RandomFraction();

// first + r * (last - first) with r from RandomFraction, the fraction dropped: first <= result < last
// when first < last (the range end itself is never picked).
int RandomPortInRange(int first, int last);

} // namespace platform
