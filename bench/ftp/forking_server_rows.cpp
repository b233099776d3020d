#include "bench/ftp/forking_server_rows.h"

#include "bench/support/calendar_text.h"
#include "bench/support/forking_ftp_server.h"
#include "bench/support/peer_process.h"
#include "bench/support/queued_pass.h"
#include "ftp/session_queue.h"
#include "support/ftp_helpers.h"
#include "support/recording_status.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>

using benchsupport::ForkingFtpServer;
using namespace testsupport;

namespace sessionlimits {

namespace {

constexpr int kLimits[] = {1, 2, 3};
constexpr ForkingFtpServer::Kind kKinds[] = {ForkingFtpServer::Kind::Vsftpd, ForkingFtpServer::Kind::PureFtpd,
                                             ForkingFtpServer::Kind::Proftpd};
constexpr int kConfigurations = 2;
constexpr int kCalendarSize = 50 * 1024;
constexpr int kAloneSessions = 20; // sessions run one after the other to measure a server's session time
constexpr double kAim = 1.5;       // every pass within this many times curl's median run L at a time

// One upload of the pass: a calendar to one configuration's folder.
struct Upload
{
    int configuration;
    QString name;
};

struct Run
{
    bool ok = false; // every upload answered and delivered
    double seconds = 0;
    int delivered = 0;     // uploads that arrived with their bytes
    int tries = 0;         // the queue's tries (ours only)
    int queueRefused = 0;  // of them, those refused before their log-on
    int serverRefused = 0; // connections the server's log shows refused during the run (-1: it keeps no such log)
    int failed = 0;        // curl processes that failed
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString seconds(double s)
{
    return QString::number(s, 'f', 2);
}

// A run's time as the lists give it, with its uploads delivered where some were not ("91.20 (98/100)").
QString runText(const Run& run, int uploads)
{
    return run.delivered == uploads
               ? seconds(run.seconds)
               : QStringLiteral("%1 (%2/%3)").arg(seconds(run.seconds)).arg(run.delivered).arg(uploads);
}

} // namespace

struct ForkingServerRows::State
{
    int uploads = 0;
    int runsAtOne = 0;  // runs of each side at L = 1
    int runsAtMore = 0; // and at L = 2 and 3
    QTemporaryDir files;
    QStringList names;
    std::vector<Upload> list;
    std::unique_ptr<benchsupport::FtpBenchAccount> account;
    // By kind and limit (0: the server without a limit, where a session alone is measured).
    std::map<std::pair<ForkingFtpServer::Kind, int>, std::unique_ptr<ForkingFtpServer>> servers;
    int runCount = 0;

    QString localPath(const QString& name) const { return files.filePath(name); }

    // A new run's folders on the server, one per configuration; its name ("/run7").
    QString newRunFolder()
    {
        const QString folder = QStringLiteral("run%1").arg(++runCount);
        for (int c = 1; c <= kConfigurations; ++c)
            account->makeFolder(folder + QStringLiteral("/c%1").arg(c));
        return QLatin1Char('/') + folder;
    }

    // The uploads that arrived with their bytes.
    int delivered(const QString& runFolder, const std::vector<Upload>& sent) const
    {
        int n = 0;
        for (const Upload& u : sent) {
            const QString path = account->home() + runFolder + QStringLiteral("/c%1/").arg(u.configuration) + u.name;
            n += readFile(path) == readFile(localPath(u.name)) ? 1 : 0;
        }
        return n;
    }

    // The uploads, each a whole session, handed over to one queue in the pass's order, until every one answered.
    Run runQueue(const ForkingFtpServer& server, const std::vector<Upload>& sent, ftp::SessionQueue& queue)
    {
        Run run;
        const QString runFolder = newRunFolder();
        const int refusedBefore = server.refusals();
        queue.SetTryObserver([&run](const ftp::SessionQueue::TryRecord& r) {
            ++run.tries;
            run.queueRefused += r.refused ? 1 : 0;
        });
        std::vector<std::shared_ptr<FTPSessionClass>> sessions;
        for (const Upload& u : sent) {
            auto s = makeFtpSession(server.port(), account->user(), account->password(), u.name);
            s->SetServerDirectoryPathName(runFolder + QStringLiteral("/c%1/").arg(u.configuration));
            s->SetLocalFolderItem(localPath(u.name));
            s->SetTimeoutSeconds(60);
            sessions.push_back(s);
        }
        const benchsupport::QueuedPass pass = benchsupport::RunQueuedPass(queue, sessions, server.name());
        queue.SetTryObserver(nullptr);
        run.seconds = pass.seconds;
        run.delivered = delivered(runFolder, sent);
        run.ok = pass.ok && run.delivered == int(sent.size());
        run.serverRefused = refusedBefore < 0 ? -1 : server.refusals() - refusedBefore;
        return run;
    }

    // curl, one process per file, `atOnce` at a time, in the pass's order.
    Run runCurl(const ForkingFtpServer& server, int atOnce)
    {
        Run run;
        const QString runFolder = newRunFolder();
        const int refusedBefore = server.refusals();
        std::vector<benchsupport::PeerCommand> commands;
        for (const Upload& u : list)
            commands.push_back(
                {QStringLiteral("curl"),
                 {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--user"),
                  account->user() + QLatin1Char(':') + account->password(), QStringLiteral("-T"), localPath(u.name),
                  QStringLiteral("ftp://127.0.0.1:%1%2/c%3/").arg(server.port()).arg(runFolder).arg(u.configuration)}});
        QElapsedTimer t;
        t.start();
        const std::vector<benchsupport::PeerResult> results = benchsupport::RunPeersAtATime(commands, atOnce);
        run.seconds = t.nsecsElapsed() / 1e9;
        for (const benchsupport::PeerResult& r : results)
            if (!r.ended || r.exitCode != 0) {
                if (run.failed++ == 0)
                    std::fprintf(stderr, "%s: curl failed: %s\n", qPrintable(server.name()), r.errors.constData());
            }
        run.delivered = delivered(runFolder, list);
        run.ok = run.failed == 0 && run.delivered == int(list.size());
        run.serverRefused = refusedBefore < 0 ? -1 : server.refusals() - refusedBefore;
        return run;
    }

    // One row: `runs` passes and as many curl runs, alternating; prints it, adds each run's times to `lists`, and
    // returns whether every pass was within the aim of curl's median with every upload delivered.
    bool row(const ForkingFtpServer& server, double sessionAlone, int runs, QStringList& lists)
    {
        const int limit = server.limit();
        const int n = int(list.size());
        const bool logged = server.refusals() >= 0;
        std::vector<Run> ours, curl;
        int queueRefused = 0, ourLog = 0, curlLog = 0, curlFailed = 0;
        for (int r = 0; r < runs; ++r) {
            // Each pass through a queue of its own, as each daemon pass starts its sessions.
            ftp::SessionQueue queue;
            ours.push_back(runQueue(server, list, queue));
            QThread::msleep(100);
            curl.push_back(runCurl(server, limit));
            QThread::msleep(100);
            queueRefused += ours.back().queueRefused;
            ourLog += ours.back().serverRefused;
            curlLog += curl.back().serverRefused;
            curlFailed += curl.back().failed;
        }
        // Every run counts, whether or not all its uploads arrived: the time is until every upload had answered.
        const auto times = [](const std::vector<Run>& all) {
            std::vector<double> t;
            for (const Run& r : all)
                t.push_back(r.seconds);
            return t;
        };
        const auto sum = [](const std::vector<Run>& all, auto field) {
            int total = 0;
            for (const Run& r : all)
                total += field(r);
            return total;
        };
        const std::vector<double> oursTimes = times(ours), curlTimes = times(curl);
        const double oursMedian = median(oursTimes), curlMedian = median(curlTimes);
        const double oursWorst = *std::max_element(oursTimes.begin(), oursTimes.end());
        const double curlWorst = *std::max_element(curlTimes.begin(), curlTimes.end());
        const int within =
            int(std::count_if(oursTimes.begin(), oursTimes.end(), [&](double t) { return t <= kAim * curlMedian; }));
        const int oursDelivered = sum(ours, [](const Run& r) { return r.delivered; });
        const int curlDelivered = sum(curl, [](const Run& r) { return r.delivered; });
        const double pace = sessionAlone * double(n) / limit;
        const auto ratio = [](double a, double b) {
            return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-");
        };
        const auto countText = [logged](int c) { return logged ? QString::number(c) : QStringLiteral("-"); };
        std::printf("| %s | %d | %d | %s s | %s s | %s s (%s s) | %s | %s | %d of %d | %d of %d | %d of %d | %s s | "
                    "%d (%s) | %s (%d) |\n",
                    qPrintable(server.name()), limit, runs, qPrintable(seconds(oursMedian)),
                    qPrintable(seconds(oursWorst)), qPrintable(seconds(curlMedian)), qPrintable(seconds(curlWorst)),
                    qPrintable(ratio(oursMedian, curlMedian)), qPrintable(ratio(oursWorst, curlMedian)), within, runs,
                    oursDelivered, runs * n, curlDelivered, runs * n, qPrintable(seconds(pace)), queueRefused,
                    qPrintable(countText(ourLog)), qPrintable(countText(curlLog)), curlFailed);
        std::fflush(stdout);
        QStringList oursText, curlText;
        for (const Run& r : ours)
            oursText << runText(r, n);
        for (const Run& r : curl)
            curlText << runText(r, n);
        lists << QStringLiteral("%1 L = %2, ours: %3")
                     .arg(server.name())
                     .arg(limit)
                     .arg(oursText.join(QStringLiteral(", ")))
              << QStringLiteral("%1 L = %2, curl: %3")
                     .arg(server.name())
                     .arg(limit)
                     .arg(curlText.join(QStringLiteral(", ")));
        return within == runs && oursDelivered == runs * n;
    }

    // One session alone at the server without a limit: sessions of one upload each, one after the other.
    double sessionSeconds(const ForkingFtpServer& server)
    {
        std::vector<Upload> alone;
        for (int i = 0; i < kAloneSessions; ++i)
            alone.push_back({1 + i % kConfigurations, names[i % names.size()]});
        ftp::SessionQueue queue(1, 1);
        const Run run = runQueue(server, alone, queue);
        return run.ok ? run.seconds / kAloneSessions : 0;
    }
};

ForkingServerRows::ForkingServerRows(int uploads, int runsAtOne, int runsAtMore) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.uploads = std::max(uploads, 1);
    s.runsAtOne = std::max(runsAtOne, 1);
    s.runsAtMore = std::max(runsAtMore, 1);
    // The packages, unpacked once into the build tree.
    const std::vector<benchsupport::PeerResult> fetched = benchsupport::RunPeers(
        {{QStringLiteral("bash"),
          {QStringLiteral(ORRIMO_FETCH_FTP_SERVERS), QStringLiteral(ORRIMO_FTP_SERVERS_FOLDER)}}});
    if (!fetched[0].ended || fetched[0].exitCode != 0) {
        m_skipReason = QStringLiteral("fetch_ftp_servers.sh failed: ") + QString::fromLocal8Bit(fetched[0].errors);
        return;
    }
    const QString packages = QString::fromLocal8Bit(fetched[0].output).trimmed().split(QLatin1Char('\n')).last();
    s.account = std::make_unique<benchsupport::FtpBenchAccount>();
    if (!s.account->isReady()) {
        m_skipReason = s.account->errorText();
        return;
    }
    const int calendars = (s.uploads + kConfigurations - 1) / kConfigurations;
    for (int i = 0; i < calendars; ++i) {
        const QString name = QStringLiteral("cal%1.ics").arg(i, 3, 10, QLatin1Char('0'));
        writeFile(s.localPath(name), benchsupport::CalendarText(i, kCalendarSize));
        s.names << name;
    }
    for (int c = 1; c <= kConfigurations; ++c)
        for (const QString& name : s.names)
            if (int(s.list.size()) < s.uploads)
                s.list.push_back({c, name});
    for (ForkingFtpServer::Kind kind : kKinds)
        for (int limit : {0, kLimits[0], kLimits[1], kLimits[2]}) {
            auto server = std::make_unique<ForkingFtpServer>(kind, packages, *s.account, limit);
            if (!server->isRunning()) {
                m_skipReason = server->errorText();
                return;
            }
            s.servers[{kind, limit}] = std::move(server);
        }
}

ForkingServerRows::~ForkingServerRows() = default;

std::vector<qint64> ForkingServerRows::serverPids() const
{
    std::vector<qint64> pids;
    for (const auto& entry : m_state->servers)
        pids.push_back(entry.second->pid());
    return pids;
}

void ForkingServerRows::run()
{
    if (!isReady())
        return;
    State& s = *m_state;
    std::printf("\nForking servers on loopback, a real password check: %d uploads of 50 KiB (%d calendars × %d "
                "configurations), ours and curl alternating, %d runs each at L = 1 and %d at L = 2 and 3\n\n",
                int(s.list.size()), int(s.names.size()), kConfigurations, s.runsAtOne, s.runsAtMore);
    std::map<ForkingFtpServer::Kind, double> alone;
    for (ForkingFtpServer::Kind kind : kKinds) {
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
            withinAim +=
                s.row(*s.servers.at({kind, limit}), alone[kind], limit == 1 ? s.runsAtOne : s.runsAtMore, lists) ? 1
                                                                                                                 : 0;
        }
    std::printf("\nrows with every pass within %.1f × curl's median and every upload delivered: %d of %d\n", kAim,
                withinAim, rows);
    std::printf("\nEach run's time in seconds, in their order (uploads delivered where some were not):\n\n");
    for (const QString& line : lists)
        std::printf("    %s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace sessionlimits
