#include "platform/files/file_times.h"

#include <QFile>
#include <sys/stat.h>
#include <time.h>

namespace platform {

FileTimeStamp ModificationStamp(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
#if defined(__APPLE__)
    const struct timespec& time = st.st_mtimespec;
#else
    const struct timespec& time = st.st_mtim;
#endif
    // The system keeps the nanoseconds within 0..999,999,999, so the seconds are already rounded down for a time
    // before 1970.
    return {true, qint64(time.tv_sec), qint64(time.tv_nsec)};
}

qint64 FileClockSeconds()
{
    struct timespec now
    {
    };
#if defined(CLOCK_REALTIME_COARSE)
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    ::clock_gettime(CLOCK_REALTIME, &now);
#endif
    return qint64(now.tv_sec);
}

} // namespace platform
