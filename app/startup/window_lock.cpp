#include "app/startup/window_lock.h"

#include "platform/files/file_lock.h"
#include "platform/files/user_folders.h"

#include <QFile>
#include <QObject>
#include <memory>
#include <unistd.h>

namespace orrimo {

namespace {

// Holds the locks as a child of the window, so that they last exactly as long as the window.
class WindowLockHolder : public QObject
{
public:
    WindowLockHolder(QObject& window, std::unique_ptr<platform::WindowLock> lock,
                     std::unique_ptr<platform::FileLock> temporaryLock)
        : QObject(&window), m_lock(std::move(lock)), m_temporaryLock(std::move(temporaryLock))
    {}

private:
    std::unique_ptr<platform::WindowLock> m_lock;
    std::unique_ptr<platform::FileLock> m_temporaryLock;
};

// The window's lock in the private temporary folder. Null when the folder cannot be had or written: the window then
// writes nothing there, and its copies fail with their own reasons. `refusal` is set when it cannot go on.
std::unique_ptr<platform::FileLock> takeTemporaryFolderLock(QString* refusal)
{
    const platform::FolderItem folder = platform::SpecialFolder::Temporary();
    if (folder.isNull())
        return nullptr;
    auto lock =
        std::make_unique<platform::FileLock>(folder.Child(kWindowLockName).path(), platform::FileLock::Mode::TryOnce);
    if (lock->heldElsewhere())
        *refusal = kAlreadyRunning;
    else if (!lock->isLocked() && ::access(QFile::encodeName(folder.path()).constData(), W_OK | X_OK) == 0)
        *refusal = lock->errorString();
    return lock->isLocked() ? std::move(lock) : nullptr;
}

} // namespace

QString TakeWindowLock(QObject& window)
{
    // The shared folder's lock first: a window of another configuration folder leaves this one's untouched.
    QString refusal;
    auto temporaryLock = takeTemporaryFolderLock(&refusal);
    if (!refusal.isEmpty())
        return refusal;
    auto lock = std::make_unique<platform::WindowLock>(platform::SpecialFolder::PreferencesFile());
    if (lock->heldElsewhere())
        return kAlreadyRunning;
    if (!lock->isLocked())
        return lock->errorString();
    new WindowLockHolder(window, std::move(lock), std::move(temporaryLock));
    return QString();
}

} // namespace orrimo
