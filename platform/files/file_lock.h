#pragma once
// Exclusive advisory locks (flock) on a lock file of their own, held for one read-modify-write.
#include "platform/files/folder_item.h"

#include <QString>

namespace platform {

class FileLock
{
public:
    enum class Mode { Wait, TryOnce };

    // Opens (creating with mode 0600) the lock file and takes the lock; the file is never renamed or deleted.
    // The lock file is opened without blocking and must be a regular file: anything else at its name (a FIFO, a
    // device, a folder, a symbolic link) is a lock that cannot be taken.
    explicit FileLock(const QString& lockPath, Mode mode = Mode::Wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isLocked() const { return m_locked; }
    // Whether a TryOnce lock was not taken only because another holder has it.
    bool heldElsewhere() const { return m_heldElsewhere; }
    // Why the lock was not taken, naming the lock file.
    QString errorString() const { return m_error; }
    // The same without the path, short enough for a message line ("the lock file is not a regular file (a FIFO)").
    QString reason() const { return m_reason; }
    void unlock();
    // Whether the entry at `lockPath` (a symbolic link not followed) is still the file this lock holds: the same
    // device and inode. False when nothing is locked, or when the file or its folder was deleted or replaced.
    bool isFileAt(const QString& lockPath) const;

private:
    void fail(const QString& lockPath, const QString& reason);

    int m_fd = -1;
    bool m_locked = false;
    bool m_heldElsewhere = false;
    QString m_error;
    QString m_reason;
};

// The lock both programs take around every re-read, change and write of the preferences file:
// "Orrimo 2.plist.lock" beside it, never the preferences file's own descriptor (each save replaces that file).
class PreferencesLock : public FileLock
{
public:
    explicit PreferencesLock(const FolderItem& preferencesFile, Mode mode = Mode::Wait);
    static QString lockPathFor(const FolderItem& preferencesFile);
};

// The lock that lets one main window per user run: "Orrimo.window.lock" beside the preferences file, tried once
// (never waited on) before the preferences are read and held for the window's whole life. Like every lock file it
// is opened close-on-exec, so that a program the window starts (the daemon) never holds it.
class WindowLock : public FileLock
{
public:
    explicit WindowLock(const FolderItem& preferencesFile);
    static QString lockPathFor(const FolderItem& preferencesFile);
};

} // namespace platform
