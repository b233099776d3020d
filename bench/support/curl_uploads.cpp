/*
 * Runs one curl process per host and gathers what they report into running sums. RunCurlUploads
 * builds the commands, has RunPeers run them and reads curl's output, one time per file, to tell
 * stalled transfers from the others. UnstalledSeconds and PrintCurlProcesses work on those sums,
 * so one CurlUploads can collect many runs before it is reported.
 */
#include "bench/support/curl_uploads.h"

#include "bench/support/peer_process.h"

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace benchsupport {

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return secs(usage.ru_utime) + secs(usage.ru_stime);
}

void RunCurlUploads(const QString& folder, const QStringList& names, const QStringList& hosts, const QString& login,
                    CurlUploads& into, const QString& serverFolder)
{
    // curl expands the braces itself, as no shell is involved. The folder must end in "/":
    // "/tmp/x/" with a.ics and b.ics gives "/tmp/x/{a.ics,b.ics}".
    const QString glob = folder + QStringLiteral("{") + names.join(QLatin1Char(',')) + QStringLiteral("}");
    // Entries are matched to hosts by position and set up once, so later calls with the same
    // `into` must pass the same hosts in the same order; another number of hosts starts the
    // per-process sums afresh.
    if (into.processes.size() != size_t(hosts.size())) {
        into.processes.assign(size_t(hosts.size()), CurlProcess{});
        for (int i = 0; i < hosts.size(); ++i)
            into.processes[size_t(i)].host = hosts[i];
    }
    std::vector<PeerCommand> commands;
    for (const QString& host : hosts)
        // -w prints each transfer's own time, one line per file.
        commands.push_back({QStringLiteral("curl"),
                            {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--ftp-create-dirs"),
                             QStringLiteral("-w"), QStringLiteral("%{time_total}\n"), QStringLiteral("--user"), login,
                             QStringLiteral("-T"), glob, QStringLiteral("ftp://%1%2").arg(host, serverFolder)}});
    const std::vector<PeerResult> results = RunPeers(commands);
    double last = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        const PeerResult& r = results[i];
        CurlProcess& p = into.processes[i];
        if (!r.ended || r.exitCode != 0) {
            into.failed = true;
            std::fprintf(stderr, "curl to %s: %s\n", qPrintable(p.host), r.errors.constData());
        }
        // The processes start together, so the run lasts as long as its slowest one; adding up
        // their times would count the overlap twice.
        last = std::max(last, r.seconds);
        p.seconds += r.seconds;
        p.cpuSeconds += r.cpuSeconds;
        into.cpuSeconds += r.cpuSeconds;
        // The output ends in a newline, so the split leaves an empty last piece, which must not
        // count as a transfer.
        for (const QByteArray& line : r.output.split('\n')) {
            if (line.isEmpty())
                continue;
            ++p.transfers;
            if (line.toDouble() > 0.5)
                ++p.slowTransfers;
            else
                p.fastSeconds += line.toDouble();
        }
    }
    into.seconds += last;
    ++into.runs;
}

double UnstalledSeconds(const CurlUploads& uploads)
{
    double slowest = 0;
    for (const CurlProcess& p : uploads.processes) {
        const int fast = p.transfers - p.slowTransfers;
        // One process without an unstalled transfer is enough for 0, since it has no mean to go
        // by.
        if (fast == 0 || uploads.runs == 0)
            return 0;
        // With 10 transfers over 2 runs, 2 of them stalled, and 0.08 s for the other 8, the mean
        // is 0.01 s, so a run takes 0.01 * 10 / 2 = 0.05 s.
        slowest = std::max(slowest, p.fastSeconds / fast * p.transfers / uploads.runs);
    }
    return slowest;
}

void PrintCurlProcesses(const CurlUploads& uploads)
{
    if (uploads.runs == 0)
        return;
    for (const CurlProcess& p : uploads.processes)
        if (p.transfers > 0)
            std::printf("  curl to %s: %.3f s and %.3f s of CPU per run; %d of %d transfers stalled (over 0.5 s), the "
                        "others %.2f ms each\n",
                        qPrintable(p.host), p.seconds / uploads.runs, p.cpuSeconds / uploads.runs, p.slowTransfers,
                        p.transfers,
                        p.transfers > p.slowTransfers ? p.fastSeconds / (p.transfers - p.slowTransfers) * 1e3 : 0.0);
}

} // namespace benchsupport
