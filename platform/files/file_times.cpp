/*
 * Turns stat results and the system clock into stamps of seconds and nanoseconds, and into file
 * identities that join device, inode and size with the modification and change times. A failed
 * stat gives a default-constructed value instead of an error. Lookups by path follow symbolic
 * links, while the descriptor form stays with the open file whatever its name now leads to.
 */
#include "platform/files/file_times.h"

#include <QFile>
#include <sys/stat.h>
#include <time.h>

namespace platform {

namespace {

// The system keeps the nanoseconds within 0..999,999,999, so the seconds are already rounded down for a time
// before 1970.
FileTimeStamp stampOf(const struct timespec& time)
{
    // A quarter of a second before 1970 is held as -1 seconds and 750,000,000 nanoseconds.
    return {true, qint64(time.tv_sec), qint64(time.tv_nsec)};
}

FileTimeStamp stampOf(const struct stat& st)
{
#if defined(__APPLE__)
    return stampOf(st.st_mtimespec);
#else
    return stampOf(st.st_mtim);
#endif
}

FileIdentity identityOf(const struct stat& st)
{
#if defined(__APPLE__)
    const struct timespec& changed = st.st_ctimespec;
#else
    const struct timespec& changed = st.st_ctim;
#endif
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), stampOf(st), stampOf(changed)};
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

// Linux file systems commonly stamp files from the coarse clock, which can lag the precise one by
// a tick; reading the precise clock could give a time later than that of a file written just
// afterwards.
FileTimeStamp FileClockStamp()
{
    struct timespec now
    {
    };
#if defined(CLOCK_REALTIME_COARSE)
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    ::clock_gettime(CLOCK_REALTIME, &now);
#endif
    return stampOf(now);
}

qint64 FileClockSeconds()
{
    return FileClockStamp().seconds;
}

} // namespace platform
