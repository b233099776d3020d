#pragma once
// Setting a file's modification time to the nanosecond, for tests of what counts as a change.
#include "platform/files/file_times.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace testsupport {

inline bool setModificationStamp(const QString& path, qint64 seconds, long nanoseconds)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Waits until the clock the system stamps files with has passed the inode change time of the file at `path`, so that
// the next write or change of its times gives it another one: that clock is coarse, and two changes a few
// milliseconds apart may get one stamp. False when it has not passed within `timeoutMs` or the file cannot be examined.
inline bool waitUntilChangeTimeHasPassed(const QString& path, int timeoutMs = 5000)
{
    const platform::FileIdentity file = platform::IdentityAt(path);
    if (!file.exists)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const platform::FileTimeStamp now = platform::FileClockStamp();
        if (now.seconds > file.changed.seconds ||
            (now.seconds == file.changed.seconds && now.nanoseconds > file.changed.nanoseconds))
            return true;
        if (deadline.hasExpired())
            return false;
        std::this_thread::yield();
    }
}

} // namespace testsupport
