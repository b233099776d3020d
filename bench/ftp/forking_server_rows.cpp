/*
 * Times whole upload passes against curl at vsftpd, pure-ftpd and proftpd servers and prints one
 * table row per server kind and limit. The constructor does all the setup and stops at the first
 * failure, leaving its reason in m_skipReason, which run() checks through isReady(). run() first
 * measures a lone session at each kind's unlimited server, then hands that figure to State::row
 * for each limited one. Each row alternates our passes with curl runs, reduces them to medians and
 * counts, and returns a verdict that run() adds up.
 */
#include "bench/ftp/forking_server_rows.h"

#include "bench/ftp/forking_passes.h"
#include "bench/ftp/ftp_server_packages.h"
#include "bench/ftp/pass_figures.h"
#include "bench/support/forking_ftp_server.h"
#include "ftp/session_queue.h"

#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>

using benchsupport::ForkingFtpServer;

namespace sessionlimits {

namespace {

// The constructor picks these out by index to start the servers, while run() loops over the array.
// A limit added here needs a server there too, or servers.at() throws std::out_of_range.
constexpr int kLimits[] = {1, 2, 3};
constexpr ForkingFtpServer::Kind kKinds[] = {ForkingFtpServer::Kind::Vsftpd, ForkingFtpServer::Kind::PureFtpd,
                                             ForkingFtpServer::Kind::Proftpd};
// Divides the uploads into calendars in the constructor and gives the configuration numbers 1 and
// 2 in sessionSeconds.
constexpr int kConfigurations = 2;
constexpr int kAloneSessions = 20; // sessions run one after the other to measure a server's session time

} // namespace

// Members are destroyed in reverse order, so the servers go first, then the passes, and last the
// account that both were made with.
struct ForkingServerRows::State
{
    int uploads = 0;
    int runsAtOne = 0;  // runs of each side at L = 1
    int runsAtMore = 0; // and at L = 2 and 3
    std::vector<Upload> list;
    std::unique_ptr<benchsupport::FtpBenchAccount> account;
    std::unique_ptr<ForkingPasses> passes;
    // By kind and limit (0: the server without a limit, where a session alone is measured).
    std::map<std::pair<ForkingFtpServer::Kind, int>, std::unique_ptr<ForkingFtpServer>> servers;

    // One row: `runs` passes and as many curl runs, alternating; prints it, adds each run's times to `lists`, and
    // returns whether every pass was within the aim of curl's median with every upload delivered.
    bool row(const ForkingFtpServer& server, double sessionAlone, int runs, QStringList& lists)
    {
        const int limit = server.limit();
        const int n = int(list.size());
        // A negative count means that this server keeps no log of refusals, and its log columns
        // then show "-" instead of a sum.
        const bool logged = server.refusals() >= 0;
        std::vector<Run> ours, curl;
        int queueRefused = 0, ourLog = 0, curlLog = 0, curlFailed = 0;
        for (int r = 0; r < runs; ++r) {
            // Each pass through a queue of its own, as each daemon pass starts its sessions.
            ftp::SessionQueue queue;
            ours.push_back(passes->runQueue(server, list, queue));
            QThread::msleep(100);
            curl.push_back(passes->runCurl(server, list, limit));
            QThread::msleep(100);
            queueRefused += ours.back().queueRefused;
            ourLog += ours.back().serverRefused;
            curlLog += curl.back().serverRefused;
            curlFailed += curl.back().goodFailed;
        }
        // Every run counts, whether or not all its uploads arrived: the time is until every upload had answered.
        const Spread curlSpread = SpreadOf(TimesOf(curl), 0);
        // Curl's spread has to come first, because its median is the reference for ours. Curl's
        // own `within` is not used, hence the reference 0 above. With curl at 2.0, 2.1 and 2.4 s
        // the reference is 2.1 s, so a pass of ours counts up to 3.15 s.
        const Spread oursSpread = SpreadOf(TimesOf(ours), curlSpread.median);
        const double oursMedian = oursSpread.median, curlMedian = curlSpread.median;
        const double oursWorst = oursSpread.worst, curlWorst = curlSpread.worst;
        const int within = oursSpread.within;
        const int oursDelivered = SumOf(ours, [](const Run& r) { return r.delivered; });
        const int curlDelivered = SumOf(curl, [](const Run& r) { return r.delivered; });
        // The time the uploads would take if L sessions were busy throughout: 100 uploads at 0.05
        // s each with L = 2 give 2.5 s.
        const double pace = sessionAlone * double(n) / limit;
        const auto countText = [logged](int c) { return LogCount(logged ? c : -1); };
        // The fourteen columns must stay in step with the heading that run() prints.
        std::printf("| %s | %d | %d | %s s | %s s | %s s (%s s) | %s | %s | %d of %d | %d of %d | %d of %d | %s s | "
                    "%d (%s) | %s (%d) |\n",
                    qPrintable(server.name()), limit, runs, qPrintable(Seconds(oursMedian)),
                    qPrintable(Seconds(oursWorst)), qPrintable(Seconds(curlMedian)), qPrintable(Seconds(curlWorst)),
                    qPrintable(Ratio(oursMedian, curlMedian)), qPrintable(Ratio(oursWorst, curlMedian)), within, runs,
                    oursDelivered, runs * n, curlDelivered, runs * n, qPrintable(Seconds(pace)), queueRefused,
                    qPrintable(countText(ourLog)), qPrintable(countText(curlLog)), curlFailed);
        std::fflush(stdout);
        QStringList oursText, curlText;
        for (const Run& r : ours)
            oursText << RunText(r.seconds, r.delivered, n);
        for (const Run& r : curl)
            curlText << RunText(r.seconds, r.delivered, n);
        lists << QStringLiteral("%1 L = %2, ours: %3")
                     .arg(server.name())
                     .arg(limit)
                     .arg(oursText.join(QStringLiteral(", ")))
              << QStringLiteral("%1 L = %2, curl: %3")
                     .arg(server.name())
                     .arg(limit)
                     .arg(curlText.join(QStringLiteral(", ")));
        // Only our side decides the verdict: one slow pass or one upload missing from any pass
        // fails the row, while curl's deliveries are just reported.
        return within == runs && oursDelivered == runs * n;
    }

    // One session alone at the server without a limit: sessions of one upload each, one after the other.
    double sessionSeconds(const ForkingFtpServer& server)
    {
        const QStringList& names = passes->names();
        std::vector<Upload> alone;
        // Configurations alternate 1, 2, 1, 2, and the names start again from the first when there
        // are fewer than 20.
        for (int i = 0; i < kAloneSessions; ++i)
            alone.push_back({1 + i % kConfigurations, names[i % names.size()]});
        ftp::SessionQueue queue(1, 1);
        const Run run = passes->runQueue(server, alone, queue);
        // The sessions do not overlap, so 1.0 s in all means 0.05 s each. A failed run gives 0,
        // which then shows as a time and a pace of zero.
        return run.ok ? run.seconds / kAloneSessions : 0;
    }
};

// Counts below 1 are raised to 1, so each row has at least one run per side to take a median of.
ForkingServerRows::ForkingServerRows(int uploads, int runsAtOne, int runsAtMore) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.uploads = std::max(uploads, 1);
    s.runsAtOne = std::max(runsAtOne, 1);
    s.runsAtMore = std::max(runsAtMore, 1);
    // This call overwrites m_skipReason, with an empty string on success, so it has to come before
    // the steps that may set a reason of their own.
    const QString packages = FtpServerPackages(&m_skipReason);
    if (!m_skipReason.isEmpty())
        return;
    s.account = std::make_unique<benchsupport::FtpBenchAccount>();
    if (!s.account->isReady()) {
        m_skipReason = s.account->errorText();
        return;
    }
    // Rounds up, so that an odd number of uploads still has enough calendars: 5 uploads over 2
    // configurations need (5 + 1) / 2 = 3.
    s.passes = std::make_unique<ForkingPasses>(*s.account, (s.uploads + kConfigurations - 1) / kConfigurations);
    s.list = s.passes->uploads(s.uploads, kConfigurations, false, false);
    // Twelve servers in all: each of the three kinds without a limit and with 1, 2 and 3. They all
    // stay up until this object is destroyed.
    for (ForkingFtpServer::Kind kind : kKinds)
        for (int limit : {0, kLimits[0], kLimits[1], kLimits[2]}) {
            auto server = std::make_unique<ForkingFtpServer>(kind, packages, *s.account, limit);
            if (!server->isRunning()) {
                m_skipReason = server->errorText();
                return;
            }
            // A server enters the map only once it is running; one that failed is destroyed on the
            // return above.
            s.servers[{kind, limit}] = std::move(server);
        }
}

// Defined here because State is incomplete in the header, and unique_ptr needs the complete type
// to delete it.
ForkingServerRows::~ForkingServerRows() = default;

std::vector<qint64> ForkingServerRows::serverPids() const
{
    return PidsOf(m_state->servers);
}

void ForkingServerRows::run()
{
    // After a failed setup the passes may be null and servers missing from the map, so nothing
    // below may run.
    if (!isReady())
        return;
    State& s = *m_state;
    std::printf("\nForking servers on loopback, a real password check: %d uploads of 50 KiB (%d calendars × %d "
                "configurations), ours and curl alternating, %d runs each at L = 1 and %d at L = 2 and 3\n\n",
                int(s.list.size()), int(s.passes->names().size()), kConfigurations, s.runsAtOne, s.runsAtMore);
    std::map<ForkingFtpServer::Kind, double> alone;
    for (ForkingFtpServer::Kind kind : kKinds) {
        // Measured before any row, since all three rows of a kind use the same figure for their
        // pace column.
        alone[kind] = s.sessionSeconds(*s.servers.at({kind, 0}));
        std::printf("%s: one session alone %.1f ms\n", qPrintable(s.servers.at({kind, 0})->name()), alone[kind] * 1e3);
    }
    std::printf("\n| server | L | passes | ours: median | ours: worst | curl, L at a time: median (worst) | "
                "ours median / curl median | ours worst / curl median | passes within %.1f × curl median | "
                "uploads delivered: ours | curl | uploads × session ÷ L | refused, all passes: queue (server's log) | "
                "refused, all curl runs: server's log (failed curl processes) |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n",
                kAim);
    std::fflush(stdout);
    int rows = 0, withinAim = 0;
    QStringList lists;
    for (ForkingFtpServer::Kind kind : kKinds)
        for (int limit : kLimits) {
            ++rows;
            // row() does the measuring as well as giving the verdict, so it has to be called for
            // every kind and limit, nine in all.
            withinAim +=
                s.row(*s.servers.at({kind, limit}), alone[kind], limit == 1 ? s.runsAtOne : s.runsAtMore, lists) ? 1
                                                                                                                 : 0;
        }
    std::printf("\nrows with every pass within %.1f × curl's median and every upload delivered: %d of %d\n", kAim,
                withinAim, rows);
    // Held back until the table is complete, as other lines between its rows would break it up.
    std::printf("\nEach run's time in seconds, in their order (uploads delivered where some were not):\n\n");
    for (const QString& line : lists)
        std::printf("    %s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace sessionlimits
