#pragma once
// curl as the peer of the publishing benchmarks: one curl process per server, all started at once, each sending
// the same files over one connection that it reuses (curl -T with a {a,b,...} list). Each process's own CPU time
// comes from its wait4 usage (peer_process.h).
//
// curl 7.88 sometimes stalls for a whole second before it opens a passive data connection (a wait in its own loop,
// not on the network; far more often when it runs on the server's cores), so each process also counts its
// transfers that took over half a second, and the time of the others, and the ratios are also given against curl
// at the pace of its transfers that did not stall.
#include <QString>
#include <QStringList>
#include <vector>

namespace benchsupport {

struct CurlProcess
{
    QString host;
    double seconds = 0;    // from the start until this process ended, summed over the runs
    double cpuSeconds = 0; // its own user + system time, summed over the runs
    int transfers = 0;
    int slowTransfers = 0;  // over 0.5 s: stalled
    double fastSeconds = 0; // the time of the other transfers
};

struct CurlUploads
{
    std::vector<CurlProcess> processes; // one per host
    double seconds = 0;                 // summed over the runs: until the last process ended
    double cpuSeconds = 0;              // user + system of the curl processes, summed over the runs
    int runs = 0;
    bool failed = false;
};

// Uploads the files `names` of `folder` to `serverFolder` (default: the top folder) of each host's FTP server
// (port 21) as `login` (user:password), one curl process per host, all at once; adds the run's figures to `into`.
void RunCurlUploads(const QString& folder, const QStringList& names, const QStringList& hosts, const QString& login,
                    CurlUploads& into, const QString& serverFolder = QStringLiteral("/"));

// The seconds per run curl would take without its stalls: each process's transfers that did not stall, at their
// mean time, for all its transfers; the slowest process. 0 when every transfer stalled.
double UnstalledSeconds(const CurlUploads& uploads);

// User and system CPU seconds of this process (`who` RUSAGE_SELF).
double CpuSeconds(int who);

// Prints, per process, its time and CPU per run and its stalled transfers.
void PrintCurlProcesses(const CurlUploads& uploads);

} // namespace benchsupport
