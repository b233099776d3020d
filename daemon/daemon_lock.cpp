/*
 * Keeps the per-user lock in one FileLock and renews it when its file is no longer at the path.
 * KeepDaemonLock compares first, then makes the folders, then retakes; a failure on the way sets
 * lockLost and turns the job timer off.
 */
#include "daemon/daemon_lock.h"

#include "daemon/daemon_log.h"
#include "platform/files/user_folders.h"
#include "platform/timer/timer.h"

namespace orrimo::daemon {

DaemonLock::DaemonLock(const QString& temporaryFolder) : m_path(temporaryFolder + QLatin1Char('/') + kDaemonLockName)
{
    Retake();
}

bool DaemonLock::isStillAtItsPath() const
{
    return m_lock && m_lock->isFileAt(m_path);
}

bool DaemonLock::Retake()
{
    auto lock = std::make_unique<platform::FileLock>(m_path, platform::FileLock::Mode::TryOnce);
    m_heldElsewhere = lock->heldElsewhere();
    if (!lock->isLocked()) {
        m_error = lock->errorString();
        return false;
    }
    // The earlier lock object is destroyed here, after the new one is held.
    m_lock = std::move(lock);
    m_error.clear();
    return true;
}

namespace {

// This daemon cannot hold the lock: it says why, starts no further pass and ends at the watcher's next chance.
bool giveUp(Globals& g, const QString& reason)
{
    Log(g, kStartupPrefix + reason + QStringLiteral("; this daemon ends"));
    g.lockLost = true;
    if (g.SD)
        g.SD->setMode(platform::Timer::ModeOff);
    return false;
}

} // namespace

bool KeepDaemonLock(Globals& g)
{
    // Nothing here clears lockLost, so a later tick does not try again.
    if (g.lockLost)
        return false;
    if (!g.lock || g.lock->isStillAtItsPath())
        return true;
    QString error;
    // Retake opens a file in the temporary folder, which must exist by then.
    if (platform::SpecialFolder::ProgramTemporary(kDaemonFolderName, &error).isNull())
        return giveUp(g, error);
    if (!g.lock->Retake())
        return giveUp(g, g.lock->errorString());
    Log(g,
        kStartupPrefix + QStringLiteral("The lock file %1 was removed; the lock is taken again").arg(g.lock->path()));
    return true;
}

} // namespace orrimo::daemon
