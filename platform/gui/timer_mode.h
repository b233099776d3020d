#pragma once
// Timer modes of the window layouts: 0 off, 1 one tick after the period, 2 a tick every period.
#include <QTimer>

namespace gui {

inline void setTimerMode(QTimer& timer, int mode)
{
    if (mode == 0) {
        timer.stop();
        return;
    }
    timer.setSingleShot(mode == 1);
    timer.start();
}

inline int timerMode(const QTimer& timer)
{
    if (!timer.isActive())
        return 0;
    return timer.isSingleShot() ? 1 : 2;
}

} // namespace gui
