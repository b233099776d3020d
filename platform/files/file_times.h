#pragma once
// A file's modification time to the nanosecond, and the clock the file system stamps files with: what it takes to
// tell whether a file read now may still change within the second its time names.
#include <QString>
#include <QtGlobal>

namespace platform {

struct FileTimeStamp
{
    bool exists = false;
    qint64 seconds = 0;     // whole seconds since the epoch, rounded down (as FolderItem::ModificationTime)
    qint64 nanoseconds = 0; // 0 to 999,999,999 within that second

    bool operator==(const FileTimeStamp& other) const = default;
};

// The modification time of the file at `path` (links followed); `exists` false when it cannot be examined.
FileTimeStamp ModificationStamp(const QString& path);

// Which file a name stood for when it was looked at, and in what state: a file renamed over the name brings another
// device or inode, a write in place another size or time, whatever its second. A write in place whose old
// modification time was put back afterwards (cp -p, touch -r, a backup restored) still brings another inode change
// time: every write and every change of the times moves it, and no call of a user can set it back. Two looks that
// agree in all of these saw the same file unchanged.
struct FileIdentity
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    FileTimeStamp time;    // the modification time
    FileTimeStamp changed; // the inode change time

    bool operator==(const FileIdentity& other) const = default;
};

// The file at `path` (links followed); `exists` false when it cannot be examined.
FileIdentity IdentityAt(const QString& path);

// The file open as `fd`, as it stands now.
FileIdentity IdentityOfDescriptor(int fd);

// The current second of the clock files are stamped with. The system stamps files from a coarse reading of its
// clock, which may lag the precise clock by a few milliseconds: once this second has passed a file's second, no
// later write can give that file a time within it.
qint64 FileClockSeconds();
// That clock to the nanosecond.
FileTimeStamp FileClockStamp();

} // namespace platform
