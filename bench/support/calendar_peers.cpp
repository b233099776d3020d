/*
 * Times the program and its two peers over the same calendars and keeps the sums by peer name and
 * calendar count. Each benchmark adds its runs to m_figures, and print() divides the sums by the
 * runs to get means and ratios, so it has to come after the benchmarks. The curl side also keeps
 * its per-process details in m_curl, from which print() derives the pace without stalls. Times
 * reach Google Benchmark through SetIterationTime, which counts only for benchmarks registered
 * with manual time.
 */
#include "bench/support/calendar_peers.h"

#include "bench/support/lftp_peer.h"

#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

namespace benchsupport {

CalendarPeers::CalendarPeers(QString ours, int uploadsPerCalendar)
    : m_ours(std::move(ours)), m_uploadsPerCalendar(uploadsPerCalendar)
{}

bool CalendarPeers::timeOurs(benchmark::State& state, int n, const std::function<bool()>& run)
{
    // The map creates a zeroed entry on first use, so the first run of a size needs no setup.
    RunFigures& f = m_figures[{"ours", n}];
    // CPU time is read before the timer starts and again after the elapsed time is taken, so
    // neither reading adds to the wall time.
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    const bool ok = run();
    const double elapsed = t.nsecsElapsed() / 1e9;
    f.cpuSeconds += CpuSeconds(RUSAGE_SELF) - cpuBefore;
    f.seconds += elapsed;
    ++f.runs;
    state.SetIterationTime(elapsed);
    return ok;
}

void CalendarPeers::benchCurl(benchmark::State& state, const Servers& servers, const QString& folder,
                              const QStringList& names, const ArrivalCheck& arrived)
{
    const int n = int(state.range(0));
    QStringList hosts;
    for (const auto& server : servers)
        hosts << server->host();
    // The entry outlives this call. Google Benchmark may call the function several times for one
    // size, and since curl.runs keeps growing, the folders stay new: /curl4_0/, /curl4_1/ and so
    // on.
    CurlUploads& curl = m_curl[n];
    for (auto _ : state) {
        // curl.seconds is a running sum, so the difference across the call is this run's time.
        const double before = curl.seconds;
        const QString serverFolder = QStringLiteral("/curl%1_%2/").arg(n).arg(curl.runs);
        RunCurlUploads(folder + QLatin1Char('/'), names, hosts, QStringLiteral("tester:secret"), curl, serverFolder);
        state.SetIterationTime(curl.seconds - before);
        if (curl.failed || !arrived(serverFolder))
            state.SkipWithError("curl failed or a file did not arrive");
    }
    // Assigned, not added: `curl` already holds the sums over earlier calls, and adding them again
    // would count those runs twice.
    m_figures[{"curl", n}] = {curl.seconds, curl.cpuSeconds, curl.runs};
}

void CalendarPeers::benchLftpMirror(benchmark::State& state, const Servers& servers, const QString& folder,
                                    const ArrivalCheck& arrived)
{
    const int n = int(state.range(0));
    // f.runs numbers the server folders as well as the runs, so it must go up once per iteration
    // for the next mirror to start in a new folder.
    RunFigures& f = m_figures[{"lftp", n}];
    for (auto _ : state) {
        const QString serverFolder = QStringLiteral("/mirror%1_%2").arg(n).arg(f.runs);
        std::vector<LftpJob> jobs;
        for (const auto& server : servers)
            jobs.push_back({server->host(), 21, LftpMirrorScript(folder, serverFolder)});
        const auto result = RunLftp(jobs, QStringLiteral("tester"), QStringLiteral("secret"));
        f.seconds += result.seconds;
        f.cpuSeconds += result.cpuSeconds;
        ++f.runs;
        state.SetIterationTime(result.seconds);
        if (!result.ok || !arrived(serverFolder))
            state.SkipWithError("lftp failed or a file did not arrive");
    }
}

void CalendarPeers::print(int n)
{
    const int uploads = m_uploadsPerCalendar * n;
    auto mean = [](const RunFigures& f) { return f.runs ? f.seconds / f.runs : 0.0; };
    // Mean CPU time of a run, shared over its uploads, in milliseconds: 0.032 s over 2 runs of 8
    // uploads is 0.032 / 2 / 8 * 1e3 = 2 ms.
    auto cpuPerUpload = [uploads](const RunFigures& f) { return f.runs ? f.cpuSeconds / f.runs / uploads * 1e3 : 0.0; };
    const RunFigures ours = m_figures[{"ours", n}];
    const RunFigures curl = m_figures[{"curl", n}];
    const RunFigures lftp = m_figures[{"lftp", n}];
    if (!ours.runs)
        return;
    const QByteArray name = m_ours.toUtf8();
    std::printf("\n%d calendars x %d configurations (%d uploads of 50 KiB), same run:\n", n, m_uploadsPerCalendar,
                uploads);
    if (curl.runs) {
        std::printf("  %s / curl -T (two processes at once)              %.3f s / %.3f s = %.2f\n", name.constData(),
                    mean(ours), mean(curl), mean(ours) / mean(curl));
        // It is 0 when some curl process had no unstalled transfer; the check below then drops the
        // line instead of dividing by zero.
        const double unstalled = UnstalledSeconds(m_curl[n]);
        int stalled = 0;
        for (const auto& process : m_curl[n].processes)
            stalled += process.slowTransfers;
        if (stalled > 0 && unstalled > 0)
            std::printf("  %s / curl at the pace of its unstalled transfers %.3f s / %.3f s = %.2f\n", name.constData(),
                        mean(ours), unstalled, mean(ours) / unstalled);
    }
    if (lftp.runs)
        std::printf("  %s / lftp mirror -R --parallel=8 (two processes) %.3f s / %.3f s = %.2f\n", name.constData(),
                    mean(ours), mean(lftp), mean(ours) / mean(lftp));
    std::printf("  CPU time per upload (user + system): %s %.2f ms", name.constData(), cpuPerUpload(ours));
    if (curl.runs)
        std::printf(", curl %.2f ms (ratio %.2f)", cpuPerUpload(curl), cpuPerUpload(ours) / cpuPerUpload(curl));
    if (lftp.runs)
        std::printf(", lftp mirror %.2f ms (ratio %.2f)", cpuPerUpload(lftp), cpuPerUpload(ours) / cpuPerUpload(lftp));
    std::printf("\n");
    PrintCurlProcesses(m_curl[n]);
}

} // namespace benchsupport
