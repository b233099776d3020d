#pragma once
// Tessaly's message window: the warning picture, one message in `STInfo`, and `Timer1`, which quits the program
// 3 seconds after it is armed.
#include "platform/timer/timer.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace tessaly {

class Already : public QWidget
{
    Q_OBJECT
public:
    explicit Already(QWidget* parent = nullptr);

    // Shows `message` at once and arms the timer.
    void showMessage(const QString& message);
    QString message() const;
    platform::Timer* Timer1() const { return m_timer1; }

    void Timer1_Action();

    // Ends the program with status 0; tests replace it.
    std::function<void()> quit;

private:
    QLabel* m_stInfo = nullptr;
    platform::Timer* m_timer1 = nullptr;
};

} // namespace tessaly
