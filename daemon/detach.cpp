/*
 * Leaves a single child process running in the background, cut off from the terminal, while the
 * parent ends.
 */
#include "daemon/detach.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace orrimo::daemon {

bool Detach()
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child > 0)
        ::_exit(0);
    if (::setsid() < 0)
        return false;
    if (::chdir("/") != 0)
        return false;
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        return false;
    for (int fd = 0; fd <= 2; ++fd)
        if (::dup2(null, fd) < 0)
            return false;
    // A descriptor of 2 or lower is itself a standard one and must stay open.
    if (null > 2)
        ::close(null);
    return true;
}

} // namespace orrimo::daemon
