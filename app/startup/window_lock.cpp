#include "app/startup/window_lock.h"

#include "platform/files/file_lock.h"
#include "platform/files/user_folders.h"

#include <QObject>
#include <memory>

namespace orrimo {

namespace {

// Holds the lock as a child of the window, so that it lasts exactly as long as the window.
class WindowLockHolder : public QObject
{
public:
    WindowLockHolder(QObject& window, std::unique_ptr<platform::WindowLock> lock)
        : QObject(&window), m_lock(std::move(lock))
    {}

private:
    std::unique_ptr<platform::WindowLock> m_lock;
};

} // namespace

QString TakeWindowLock(QObject& window)
{
    auto lock = std::make_unique<platform::WindowLock>(platform::SpecialFolder::PreferencesFile());
    if (lock->heldElsewhere())
        return kAlreadyRunning;
    if (!lock->isLocked())
        return lock->errorString();
    new WindowLockHolder(window, std::move(lock));
    return QString();
}

} // namespace orrimo
