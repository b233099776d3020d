#include "platform/files/open_file_limit.h"

#include <sys/resource.h>
#ifdef __APPLE__
#include <sys/syslimits.h>
#endif

namespace platform {

bool RaiseOpenFileLimit()
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    limit.rlim_cur = limit.rlim_max;
#ifdef __APPLE__
    // macOS refuses a soft limit above OPEN_MAX, which an unlimited hard limit is.
    if (limit.rlim_cur > rlim_t(OPEN_MAX))
        limit.rlim_cur = OPEN_MAX;
#endif
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

} // namespace platform
