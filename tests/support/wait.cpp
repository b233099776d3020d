#include "support/wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace testsupport {

namespace {

// Blocks until at least one event arrives; the heartbeat timer bounds each block to `tickMs`,
// so waits sleep in the event dispatcher instead of spinning a core.
void processOneRound(QTimer& heartbeat)
{
    if (!heartbeat.isActive())
        heartbeat.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer heartbeat;
    heartbeat.setInterval(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        processOneRound(heartbeat);
    }
    return true;
}

void drainEvents(int ms)
{
    QDeadlineTimer deadline(ms);
    QTimer heartbeat;
    heartbeat.setInterval(5);
    while (!deadline.hasExpired())
        processOneRound(heartbeat);
}

} // namespace testsupport
