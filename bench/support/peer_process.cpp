/*
 * Runs external programs in parallel and records exit code, output, time and CPU use of each.
 * spawn() starts a program with its output going to temporary files, RunPeersAtATime() polls the
 * pidfds of those running, and reap() collects one that has ended. Files are used because a full
 * pipe would block a program while nobody reads it. Results keep the order of the commands.
 */
#include "bench/support/peer_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace benchsupport {

namespace {

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

struct Running
{
    // -1 means there is nothing to wait for: not started, failed to start, or already reaped.
    pid_t pid = -1;
    int pidfd = -1; // readable once the process has ended
    std::unique_ptr<QTemporaryFile> out;
    std::unique_ptr<QTemporaryFile> err;
};

bool spawn(const PeerCommand& command, Running& r)
{
    r.out = std::make_unique<QTemporaryFile>();
    r.err = std::make_unique<QTemporaryFile>();
    if (!r.out->open() || !r.err->open())
        return false;
    std::vector<QByteArray> args{command.program.toLocal8Bit()};
    for (const QString& a : command.arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // argv points into the strings of `args`, so it is filled once `args` is complete, and `args`
    // must live until the spawn.
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, r.out->handle(), 1);
    posix_spawn_file_actions_adddup2(&actions, r.err->handle(), 2);
    const int rc = posix_spawnp(&r.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        r.pid = -1;
        return false;
    }
    // Where the kernel offers no pidfd this is -1, and the main loop waits for the process
    // directly.
    r.pidfd = int(::syscall(SYS_pidfd_open, r.pid, 0));
    return true;
}

void reap(Running& r, PeerResult& result, double elapsed)
{
    int status = 0;
    rusage usage{};
    // wait4() gives the usage of this one child, where getrusage() would add up all children.
    while (::wait4(r.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.seconds = elapsed;
    result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The child wrote through a duplicate of this descriptor, which shares its offset, so it has
    // to go back to the start before reading.
    r.out->seek(0);
    result.output = r.out->readAll();
    r.err->seek(0);
    result.errors = r.err->readAll();
    if (r.pidfd >= 0)
        ::close(r.pidfd);
    r.pidfd = -1;
    r.pid = -1;
}

} // namespace

std::vector<PeerResult> RunPeers(const std::vector<PeerCommand>& commands, int timeoutMs)
{
    return RunPeersAtATime(commands, int(commands.size()), timeoutMs);
}

std::vector<PeerResult> RunPeersAtATime(const std::vector<PeerCommand>& commands, int atOnce, int timeoutMs)
{
    std::vector<PeerResult> results(commands.size());
    std::vector<Running> running(commands.size());
    QElapsedTimer t;
    t.start();
    size_t next = 0;
    // `next` parts the commands already tried from the rest. A failed spawn moves it on without
    // using a slot, so the following command gets its turn at once. At least one slot is granted,
    // since with none the loop below would spin without starting anything.
    const auto startMore = [&] {
        int active = 0;
        for (size_t i = 0; i < next; ++i)
            active += running[i].pid >= 0 ? 1 : 0;
        for (; next < commands.size() && active < std::max(atOnce, 1); ++next)
            if (spawn(commands[next], running[next]))
                ++active;
    };
    startMore();
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<size_t> index;
        for (size_t i = 0; i < next; ++i) {
            if (running[i].pid < 0)
                continue;
            if (running[i].pidfd < 0) { // no pidfd: wait for this one alone
                // This blocks until the process ends, so the time is filled in afterwards.
                reap(running[i], results[i], 0);
                results[i].seconds = t.nsecsElapsed() / 1e9;
                results[i].ended = true;
                continue;
            }
            fds.push_back({running[i].pidfd, POLLIN, 0});
            index.push_back(i);
        }
        if (fds.empty()) {
            // Reached with commands left when the processes just reaped above were the last ones
            // running.
            if (next < commands.size()) {
                startMore();
                continue;
            }
            break;
        }
        // timeoutMs covers the whole run, not each command.
        const int left = timeoutMs - int(t.elapsed());
        const int n = left > 0 ? ::poll(fds.data(), fds.size(), left) : 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) { // time is up: the rest are killed, and those not started yet never start
            for (size_t k = 0; k < index.size(); ++k) {
                ::kill(running[index[k]].pid, SIGKILL);
                // Reaped after the kill so that no zombie stays and the output so far is kept;
                // `ended` is not set for these.
                reap(running[index[k]], results[index[k]], t.nsecsElapsed() / 1e9);
            }
            break;
        }
        for (size_t k = 0; k < fds.size(); ++k)
            if (fds[k].revents & (POLLIN | POLLHUP)) {
                // The time counts from the start of the run, not of the process: with one at a
                // time, a command that starts at 2 s and takes 3 s gets 5 s.
                reap(running[index[k]], results[index[k]], t.nsecsElapsed() / 1e9);
                results[index[k]].ended = true;
            }
        startMore();
    }
    return results;
}

} // namespace benchsupport
