#pragma once
// Peer programs (curl, lftp) run by the benchmarks outside Qt's process handling, so that each one's own CPU time
// is known: every process is reaped with wait4, which gives that process's resource usage alone. The figure of
// getrusage(RUSAGE_CHILDREN) would also hold every other child the benchmark reaped meanwhile (the main window
// runs "ps" from a timer, for one).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace benchsupport {

struct PeerCommand
{
    QString program; // looked up in PATH
    QStringList arguments;
};

struct PeerResult
{
    bool ended = false;    // ended within the time limit (otherwise it was killed)
    int exitCode = -1;     // -1: ended by a signal
    double seconds = 0;    // from the start of all the commands until this one ended
    double cpuSeconds = 0; // its own user + system time (wait4)
    QByteArray output;     // what it wrote on standard output
    QByteArray errors;     // and on standard error
};

// Starts every command at once and waits until each has ended (`timeoutMs` at most for all; the others are then
// killed). The results are in the order of the commands.
std::vector<PeerResult> RunPeers(const std::vector<PeerCommand>& commands, int timeoutMs = 600000);

// Runs the commands in their order, `atOnce` at a time: each one that ends makes room for the next. A command that
// cannot start is left with `ended` false; when time is up, those running are killed and the rest never start.
std::vector<PeerResult> RunPeersAtATime(const std::vector<PeerCommand>& commands, int atOnce,
                                        int timeoutMs = 600000);

} // namespace benchsupport
