#pragma once
// Setting a file's modification time to the nanosecond, for tests of what counts as a change.
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <sys/stat.h>

namespace testsupport {

inline bool setModificationStamp(const QString& path, qint64 seconds, long nanoseconds)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace testsupport
