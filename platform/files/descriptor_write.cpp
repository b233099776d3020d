/*
 * Hands the buffer to write(2) piece by piece until nothing is left; an empty buffer succeeds
 * without a call.
 */
#include "platform/files/descriptor_write.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so one is supplied here.
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

} // namespace platform
