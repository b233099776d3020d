/*
 * Restarts the program through the unshare command, after a trial run with the same options, since
 * a successful exec leaves no process to fall back to. Reasons for failure travel in an
 * environment variable that OwnPidNamespaceMissing() reads.
 */
#include "support/own_pid_namespace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

const char* const kMissingVariable = "ORRIMO_TEST_NO_OWN_PIDS";

// --fork is needed because only children of the unsharing process enter the new PID namespace;
// "--" keeps the program's own arguments from being read as options. The vector holds bare
// pointers, so `program` must outlive it.
std::vector<const char*> unshareCommand(const char* program)
{
    return {"unshare", "--pid", "--fork", "--kill-child", "--mount-proc", "--", program};
}

// Runs `unshare ... true` once: whether this system lets the program have a namespace of its own.
std::string probeFailure()
{
    std::vector<const char*> probe = unshareCommand("true");
    probe.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::string("fork failed: ") + std::strerror(errno);
    if (pid == 0) {
        ::execvp(probe[0], const_cast<char* const*>(probe.data()));
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "unshare --pid --fork --mount-proc failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return {};
}

} // namespace

void EnterOwnPidNamespace(char** argv)
{
    // The restarted program comes through here again as PID 1; without this test it would restart
    // itself endlessly.
    if (::getpid() == 1)
        return;
    const std::string failure = probeFailure();
    if (!failure.empty()) {
        ::setenv(kMissingVariable, failure.c_str(), 1);
        return;
    }
    char self[4096] = {};
    // readlink() adds no terminator; the zeroed array and its spare byte supply it.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        ::setenv(kMissingVariable, "/proc/self/exe cannot be read", 1);
        return;
    }
    std::vector<const char*> command = unshareCommand(self);
    for (char** arg = argv + 1; *arg; ++arg)
        command.push_back(*arg);
    // execvp() returns only on failure, so what follows it records the reason.
    command.push_back(nullptr);
    ::execvp(command[0], const_cast<char* const*>(command.data()));
    ::setenv(kMissingVariable, (std::string("unshare cannot be run: ") + std::strerror(errno)).c_str(), 1);
}

QString OwnPidNamespaceMissing()
{
    if (::getpid() == 1)
        return {};
    const char* why = std::getenv(kMissingVariable);
    return QString::fromLocal8Bit(why ? why : "the program was not started through EnterOwnPidNamespace");
}

} // namespace testsupport
