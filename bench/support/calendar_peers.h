#pragma once
// The program's uploads of n calendars set beside its peers' in the same run: curl -T (one process per server
// reusing its connection, all at once) and lftp "mirror -R --parallel=8" (one process per server, all at once).
// Each run goes into a new server folder and counts only when every file arrived there with its bytes; the report
// gives, size by size, the ratios program / peer of the mean times and of the CPU time per upload.
#include "bench/support/curl_uploads.h"
#include "support/ftp_test_server.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

struct RunFigures
{
    double seconds = 0;    // summed over the runs
    double cpuSeconds = 0; // summed over the runs
    int runs = 0;
};

class CalendarPeers
{
public:
    // True when every file of the run arrived in the server folder `serverFolder` of every server.
    using ArrivalCheck = std::function<bool(const QString& serverFolder)>;
    using Servers = std::vector<std::unique_ptr<testsupport::FtpTestServer>>;

    // `ours` names the program's side in the report ("Upload All"); `uploadsPerCalendar` is the configurations
    // that publish each calendar.
    CalendarPeers(QString ours, int uploadsPerCalendar);

    // How many runs of the program over n calendars were measured so far.
    int ourRuns(int n) { return m_figures[{"ours", n}].runs; }

    // Times `run` (one run of the program over n calendars, true when it succeeded) and its CPU time in this
    // process, adds them to the figures and gives the time to `state`; returns what `run` returned.
    bool timeOurs(benchmark::State& state, int n, const std::function<bool()>& run);

    // The benchmarks of the peers: the files `names` of the local folder `folder` (no trailing "/") to a new
    // folder on each server, as tester:secret on port 21.
    void benchCurl(benchmark::State& state, const Servers& servers, const QString& folder, const QStringList& names,
                   const ArrivalCheck& arrived);
    void benchLftpMirror(benchmark::State& state, const Servers& servers, const QString& folder,
                         const ArrivalCheck& arrived);

    // Prints the comparison for n calendars of 50 KiB; nothing when the program did not run at that size.
    void print(int n);

private:
    QString m_ours;
    int m_uploadsPerCalendar;
    std::map<std::pair<std::string, int>, RunFigures> m_figures; // (peer, calendars)
    std::map<int, CurlUploads> m_curl;                           // by calendars
};

} // namespace benchsupport
