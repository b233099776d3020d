/*
 * Forks to run a function and folds the way the child ended into one int. For a limit, the parent
 * measures itself before the fork, because the child starts with the same address space and
 * RLIMIT_AS counts the whole of it, not the growth.
 */
#include "limited_child.h"

#include <QFile>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The process's address space now ("VmSize" of /proc/self/status), in bytes; 0 when it cannot be read.
size_t addressSpaceBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // "VmSize: 12345 kB" loses its 7-character label, leaves 12345 as first word and gives
    // 12641280 bytes.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return size_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}

} // namespace

bool AddressSanitizerBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

int RunInChild(const std::function<int()>& body, size_t extraBytes)
{
    const size_t now = extraBytes > 0 ? addressSpaceBytes() : 0;
    // With an unknown size the limit would be extraBytes alone, so nothing is forked.
    if (extraBytes > 0 && now == 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (extraBytes > 0) {
            const rlimit limit{rlim_t(now + extraBytes), rlim_t(now + extraBytes)};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(120);
        }
        int code = 121; // an exception left the body
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    // A child ended by SIGABRT (6) gives 134.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace testsupport
