#pragma once
// curl as the peer of the publishing benchmarks: one curl process per server, all started at once, each sending
// the same files over one connection that it reuses (curl -T with a {a,b,...} list).
//
// curl 7.88 sometimes waits a whole second before it opens a passive data connection (a wait in its own loop,
// not on the network), so each process also reports how many of its transfers took over half a second and the
// time of the others, to be printed beside the total.
#include <QString>
#include <QStringList>
#include <vector>

namespace benchsupport {

struct CurlProcess
{
    QString host;
    double seconds = 0; // from the start until this process ended, summed over the runs
    int transfers = 0;
    int slowTransfers = 0;  // over 0.5 s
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

// Uploads the files `names` of `folder` to the top folder of each host's FTP server (port 21) as `login`
// (user:password), one curl process per host, all at once; adds the run's figures to `into`.
void RunCurlUploads(const QString& folder, const QStringList& names, const QStringList& hosts, const QString& login,
                    CurlUploads& into);

// User and system CPU seconds of this process (`who` RUSAGE_SELF) or of its waited-for children (RUSAGE_CHILDREN).
double CpuSeconds(int who);

// Prints, per process, its time per run and its slow transfers.
void PrintCurlProcesses(const CurlUploads& uploads);

} // namespace benchsupport
