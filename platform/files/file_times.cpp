#include "platform/files/file_times.h"

#include <QFile>
#include <sys/stat.h>
#include <time.h>

namespace platform {

namespace {

FileTimeStamp stampOf(const struct stat& st)
{
#if defined(__APPLE__)
    const struct timespec& time = st.st_mtimespec;
#else
    const struct timespec& time = st.st_mtim;
#endif
    // The system keeps the nanoseconds within 0..999,999,999, so the seconds are already rounded down for a time
    // before 1970.
    return {true, qint64(time.tv_sec), qint64(time.tv_nsec)};
}

FileIdentity identityOf(const struct stat& st)
{
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), stampOf(st)};
}

} // namespace

FileTimeStamp ModificationStamp(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

FileIdentity IdentityAt(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return identityOf(st);
}

FileIdentity IdentityOfDescriptor(int fd)
{
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return identityOf(st);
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
