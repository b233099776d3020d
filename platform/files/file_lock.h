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
    explicit FileLock(const QString& lockPath, Mode mode = Mode::Wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isLocked() const { return m_locked; }
    QString errorString() const { return m_error; }
    void unlock();
    // Whether the entry at `lockPath` (a symbolic link not followed) is still the file this lock holds: the same
    // device and inode. False when nothing is locked, or when the file or its folder was deleted or replaced.
    bool isFileAt(const QString& lockPath) const;

private:
    int m_fd = -1;
    bool m_locked = false;
    QString m_error;
};

// The lock both programs take around every re-read, change and write of the preferences file:
// "Orrimo 2.plist.lock" beside it, never the preferences file's own descriptor (each save replaces that file).
class PreferencesLock : public FileLock
{
public:
    explicit PreferencesLock(const FolderItem& preferencesFile, Mode mode = Mode::Wait);
    static QString lockPathFor(const FolderItem& preferencesFile);
};

} // namespace platform
