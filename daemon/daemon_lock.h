#pragma once
// The lock that keeps one daemon per user: an flock on "daemon.lock" at the top of the private temporary folder,
// taken before the daemon detaches (the detached process inherits it) and held for its whole run.
//
// Deleting the folder while the daemon runs leaves the lock on a file that no longer has a name, and a daemon
// started then would lock a new file there and run beside this one. The watcher therefore checks, at each tick,
// that the file at the lock's path is still the one locked (device and inode); when it is not, the daemon makes
// its folders again and locks the file now there. When that fails (another daemon holds it; or the folder cannot
// be made, or the lock file opened, as a starting daemon would refuse them too), this daemon is the one that
// goes: it starts no further pass and ends as the soft quit does once its uploads have reported.
#include "daemon/daemon_globals.h"
#include "platform/files/file_lock.h"

#include <QString>
#include <memory>

namespace orrimo::daemon {

inline const QString kDaemonLockName = QStringLiteral("daemon.lock");
// The daemon's own folder in the private temporary folder: its upload copies and conversion files.
inline const QString kDaemonFolderName = QStringLiteral("Daemon Orrimo");

class DaemonLock
{
public:
    // Takes the lock on "<temporaryFolder>/daemon.lock" at once, without waiting.
    explicit DaemonLock(const QString& temporaryFolder);

    bool isLocked() const { return m_lock && m_lock->isLocked(); }
    QString errorString() const { return m_error; }
    // Whether the last try failed only because another process holds the lock.
    bool heldElsewhere() const { return m_heldElsewhere; }
    QString path() const { return m_path; }
    // Whether the file at the lock's path is still the one locked.
    bool isStillAtItsPath() const;
    // Locks the file now at the lock's path, without waiting; the lock held before is let go. False, with the
    // reason in errorString(), when it cannot be taken (another process holds it, or the file cannot be opened);
    // the lock held before is then kept.
    bool Retake();

private:
    QString m_path;
    std::unique_ptr<platform::FileLock> m_lock;
    QString m_error;
    bool m_heldElsewhere = false;
};

// The watcher's check, as described above; nothing is done when `g.lock` is unset or another daemon was found
// before. Logs what it finds and does. Returns false once this daemon is to end (`g.lockLost`).
bool KeepDaemonLock(Globals& g);

} // namespace orrimo::daemon
