// What a pass costs against a server that limits sessions per client: the session queue uploads what a daemon pass
// uploads (n calendars of 50 KiB published by two configurations to the same server, each upload a whole session
// started through one ftp::SessionQueue, as the pass starts them), against a loopback pyftpdlib server that allows 1,
// 2 or any number of sessions per client, and curl and lftp upload the same files to the same server within its limit.
// The server's own session time is given to it (the reply that ends each upload waits that long, while it serves
// other sessions, as a forking server's own work per session would), so that the pass can be set beside that
// session time × uploads ÷ limit. A second server frees each place a little after its session ended (as a forking
// server does when its process ends): the queue's pauses after a session end are what it pays there. A third, fast
// server (a session time of 3 ms) allows 2 sessions per client and refuses one start of its first burst,
// the first made right after a session ended (as a fast server does whose first freed place comes a moment late):
// a daemon pass of 800 calendars × 2 at it is set beside its own session time × uploads ÷ 2, and beside curl and lftp.
//
// Every run goes into a new server folder and counts only when every file arrived there with its bytes. The server
// runs on two cores of its own, the clients on the others (core_split.h). Variables: ORRIMO_SESSION_MS (the server's
// session time, default 50), ORRIMO_LATE_MS (how late the second server frees a place, default 20), ORRIMO_FAST_ONLY
// (1: only the fast server's row), ORRIMO_FAST_SESSION_MS (the fast server's session time, default 3: the reply
// that ends an upload waits that long), ORRIMO_FAST_CALENDARS (its calendars, default 800).
//
// Then real forking servers (forking_server_rows.h): vsftpd, pure-ftpd and proftpd, limits 1, 2 and 3, beside curl
// run L processes at a time. Variables: ORRIMO_REAL_SERVERS (0: not these rows), ORRIMO_REAL_ONLY (1: only these
// rows), ORRIMO_REAL_UPLOADS (uploads per run, default 100), ORRIMO_REAL_RUNS_AT_ONE (runs of each side at L = 1,
// default 20), ORRIMO_REAL_RUNS (runs of each side at L = 2 and 3, default 5).
//
// Then the same servers with several accounts, held full by another client, and with a wrong password beside a good
// account, with busy loops on the clients' cores (account_rows.h; their variables in account_row_list.h):
// ORRIMO_ACCOUNTS (0: not these rows; nor do ORRIMO_REAL_SERVERS=0 and ORRIMO_REAL_ONLY=1 run them),
// ORRIMO_ACCOUNTS_ONLY (1: only these rows).
#include "bench/ftp/account_rows.h"
#include "bench/ftp/forking_server_rows.h"
#include "bench/support/calendar_text.h"
#include "bench/support/core_split.h"
#include "bench/support/curl_uploads.h"
#include "bench/support/lftp_peer.h"
#include "bench/support/peer_process.h"
#include "bench/support/proc_status.h"
#include "bench/support/queued_pass.h"
#include "ftp/session_queue.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/recording_status.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kSizes[] = {50, 200};
constexpr int kConfigurations = 2;
constexpr int kCalendarSize = 50 * 1024;
constexpr int kAloneSessions = 20; // sessions run one after the other to measure the server's session time

int envInt(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

// The calendars of the pass at the fast server.
const int kFastCalendars = envInt("ORRIMO_FAST_CALENDARS", 800);

struct Calendars
{
    QTemporaryDir dir;
    std::map<int, QString> folders; // calendar count -> the folder of their copies (no trailing "/")
    std::map<int, QStringList> names;

    Calendars()
    {
        for (int n : {kSizes[0], kSizes[1], kFastCalendars}) {
            folders[n] = dir.filePath(QStringLiteral("cals%1").arg(n));
            QDir().mkpath(folders[n]);
            for (int i = 0; i < n; ++i) {
                const QString name = QStringLiteral("cal%1.ics").arg(i, 3, 10, QLatin1Char('0'));
                writeFile(folders[n] + QLatin1Char('/') + name, benchsupport::CalendarText(i, kCalendarSize));
                names[n] << name;
            }
        }
    }
};

// A server limited to `limit` sessions per client (0: none), with the given session time and lateness; with
// `refuseOnce`, it refuses the first start after a session ended.
std::unique_ptr<FtpTestServer> startServer(int limit, int sessionMs, int lateMs, bool refuseOnce = false)
{
    FtpTestServer::Options options;
    options.maxSessionsPerClient = limit;
    options.storeReplyDelay = sessionMs / 1000.0;
    options.placeReleaseDelay = lateMs / 1000.0;
    options.refuseOnceAfterEnd = refuseOnce;
    auto server = std::make_unique<FtpTestServer>(options);
    if (!server->isRunning()) {
        std::fprintf(stderr, "the FTP server did not start: %s\n", qPrintable(server->errorText()));
        return nullptr;
    }
    return server;
}

// Whether every file of the n calendars is in each configuration's folder below `runFolder` with its bytes.
bool allArrived(const FtpTestServer& server, const Calendars& cals, int n, const QString& runFolder)
{
    for (int c = 1; c <= kConfigurations; ++c)
        for (const QString& name : cals.names.at(n))
            if (readFile(server.root() + runFolder + QStringLiteral("/c%1/").arg(c) + name) !=
                readFile(cals.folders.at(n) + QLatin1Char('/') + name)) {
                std::fprintf(stderr, "%s/c%d/%s did not arrive whole\n", qPrintable(runFolder), c, qPrintable(name));
                return false;
            }
    return true;
}

void makeFolders(const FtpTestServer& server, const QString& runFolder)
{
    for (int c = 1; c <= kConfigurations; ++c)
        QDir().mkpath(server.root() + runFolder + QStringLiteral("/c%1").arg(c));
}

int runCount = 0;

struct PassFigures
{
    double seconds = 0;
    bool ok = false;
    int refused = 0; // tries the server refused before their log-on
    int late = 0;    // of them, starts refused into a place a session had just left
    int held = 0;    // starts that waited for the gap after a session end
};

// The uploads of a pass over `names` (each to every configuration's folder, configuration by configuration as the pass
// hands them over), through `queue`, until every one has answered.
PassFigures runQueue(ftp::SessionQueue& queue, const FtpTestServer& server, const QString& folder,
                     const QStringList& names, const QString& runFolder)
{
    PassFigures figures;
    queue.SetTryObserver([&](const ftp::SessionQueue::TryRecord& r) {
        figures.refused += r.refused ? 1 : 0;
        figures.late += r.refused && r.cause == ftp::queuepolicy::Cause::PlaceFreedLate ? 1 : 0;
        figures.held += r.heldForGap ? 1 : 0;
    });
    std::vector<std::shared_ptr<FTPSessionClass>> sessions;
    for (int c = 1; c <= kConfigurations; ++c)
        for (const QString& name : names) {
            auto s = makeFtpSession(server.port(), server.user(), server.password(), name);
            s->SetServerDirectoryPathName(runFolder + QStringLiteral("/c%1/").arg(c));
            s->SetLocalFolderItem(folder + QLatin1Char('/') + name);
            s->SetTimeoutSeconds(60);
            sessions.push_back(s);
        }
    const benchsupport::QueuedPass pass = benchsupport::RunQueuedPass(queue, sessions, QStringLiteral("the pass"));
    queue.SetTryObserver(nullptr);
    figures.seconds = pass.seconds;
    figures.ok = pass.ok;
    return figures;
}

// The server's own session time: sessions of one upload each, run one after the other.
double sessionSeconds(const FtpTestServer& server, const Calendars& cals)
{
    const int n = kSizes[0];
    const QString runFolder = QStringLiteral("/alone%1").arg(++runCount);
    makeFolders(server, runFolder);
    ftp::SessionQueue queue(1, 1);
    const QStringList names = cals.names.at(n).mid(0, kAloneSessions / kConfigurations);
    const PassFigures f = runQueue(queue, server, cals.folders.at(n), names, runFolder);
    return f.ok ? f.seconds / kAloneSessions : 0;
}

// The peers, within the server's limit: one connection per process (curl -T reusing it, lftp mput), both
// configurations' processes at once where the server allows two sessions, one after the other where it allows one;
// where it allows any number, lftp mirror -R --parallel=8 per configuration, both at once.
std::vector<std::vector<benchsupport::PeerCommand>> curlRounds(const FtpTestServer& server, const QString& folder,
                                                               const QStringList& names, const QString& runFolder,
                                                               int limit)
{
    const QString glob = folder + QStringLiteral("/{") + names.join(QLatin1Char(',')) + QStringLiteral("}");
    std::vector<benchsupport::PeerCommand> commands;
    for (int c = 1; c <= kConfigurations; ++c)
        commands.push_back({QStringLiteral("curl"),
                            {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--user"),
                             server.user() + QLatin1Char(':') + server.password(), QStringLiteral("-T"), glob,
                             QStringLiteral("ftp://127.0.0.1:%1%2/c%3/").arg(server.port()).arg(runFolder).arg(c)}});
    if (limit != 1)
        return {commands};
    std::vector<std::vector<benchsupport::PeerCommand>> rounds;
    for (auto& command : commands)
        rounds.push_back({command});
    return rounds;
}

std::vector<std::vector<benchsupport::LftpJob>> lftpRounds(const FtpTestServer& server, const QString& folder,
                                                           const QStringList& names, const QString& runFolder,
                                                           int limit)
{
    std::vector<benchsupport::LftpJob> jobs;
    for (int c = 1; c <= kConfigurations; ++c) {
        const QString target = runFolder + QStringLiteral("/c%1").arg(c);
        jobs.push_back({QStringLiteral("127.0.0.1"), server.port(),
                        limit == 0 ? benchsupport::LftpMirrorScript(folder, target)
                                   : benchsupport::LftpMputScript(folder, names, target)});
    }
    if (limit != 1)
        return {jobs};
    std::vector<std::vector<benchsupport::LftpJob>> rounds;
    for (auto& job : jobs)
        rounds.push_back({job});
    return rounds;
}

// Seconds for all rounds, one after the other; 0 when a process failed.
double runCurl(const std::vector<std::vector<benchsupport::PeerCommand>>& rounds)
{
    double seconds = 0;
    for (const auto& round : rounds) {
        double last = 0;
        for (const benchsupport::PeerResult& r : benchsupport::RunPeers(round)) {
            if (!r.ended || r.exitCode != 0) {
                std::fprintf(stderr, "curl: %s\n", r.errors.constData());
                return 0;
            }
            last = std::max(last, r.seconds);
        }
        seconds += last;
    }
    return seconds;
}

double runLftp(const std::vector<std::vector<benchsupport::LftpJob>>& rounds, const FtpTestServer& server)
{
    double seconds = 0;
    for (const auto& round : rounds) {
        const benchsupport::LftpRun run = benchsupport::RunLftp(round, server.user(), server.password());
        if (!run.ok)
            return 0;
        seconds += run.seconds;
    }
    return seconds;
}

QString limitName(int limit)
{
    return limit == 0 ? QStringLiteral("none") : QString::number(limit);
}

QString secondsText(double s)
{
    return s > 0 ? QString::number(s, 'f', 2) + QStringLiteral(" s") : QStringLiteral("failed");
}

// One row: the pass, curl and lftp over n calendars against `server`.
void row(const FtpTestServer& server, const Calendars& cals, int limit, int n, double session, bool peers)
{
    const int uploads = n * kConfigurations;
    const QString folder = cals.folders.at(n);
    const QStringList& names = cals.names.at(n);
    QString runFolder = QStringLiteral("/run%1").arg(++runCount);
    makeFolders(server, runFolder);
    ftp::SessionQueue queue;
    const PassFigures pass = runQueue(queue, server, folder, names, runFolder);
    const bool passOk = pass.ok && allArrived(server, cals, n, runFolder);
    // The pass at the server's pace: its session time for each upload, `limit` at once (the queue's own 4 at most).
    const double ideal = uploads * session / (limit == 0 ? ftp::SessionQueue::kPerServer : limit);
    double curl = 0, lftp = 0;
    if (peers) {
        runFolder = QStringLiteral("/run%1").arg(++runCount);
        makeFolders(server, runFolder);
        curl = runCurl(curlRounds(server, folder, names, runFolder, limit));
        if (curl > 0 && !allArrived(server, cals, n, runFolder))
            curl = 0;
        runFolder = QStringLiteral("/run%1").arg(++runCount);
        makeFolders(server, runFolder);
        lftp = runLftp(lftpRounds(server, folder, names, runFolder, limit), server);
        if (lftp > 0 && !allArrived(server, cals, n, runFolder))
            lftp = 0;
    }
    std::printf("| %s | %d (%d) | %s | %.2f s | %s | %d (%d) | %d | %s | %s |\n", qPrintable(limitName(limit)), n,
                uploads, qPrintable(secondsText(passOk ? pass.seconds : 0)), ideal,
                passOk ? qPrintable(QString::number(pass.seconds / ideal, 'f', 2)) : "-", pass.refused, pass.late,
                pass.held, peers ? qPrintable(secondsText(curl)) : "-", peers ? qPrintable(secondsText(lftp)) : "-");
    std::fflush(stdout);
}

struct Server
{
    int limit;
    int lateMs;
    std::unique_ptr<FtpTestServer> server;
};

void printHeader()
{
    std::printf("| limit | calendars (uploads) | pass | uploads × session ÷ limit | ratio | refused tries (into a "
                "place just left) | starts held "
                "for the gap | curl -T | lftp |\n|---|---|---|---|---|---|---|---|---|\n");
}

// The fast server's row: what it takes for a session alone, then the pass over kFastCalendars with curl and lftp.
void fastRow(const FtpTestServer& alone, const FtpTestServer& refusing, const Calendars& cals, int sessionMs)
{
    const double session = sessionSeconds(alone, cals);
    std::printf(
        "\nA server (session time %d ms; one session alone: %.1f ms), 2 sessions per client, refusing the first "
        "start after a session end once\n\n",
        sessionMs, session * 1e3);
    printHeader();
    row(refusing, cals, 2, kFastCalendars, session, true);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int sessionMs = envInt("ORRIMO_SESSION_MS", 50);
    const int lateMs = envInt("ORRIMO_LATE_MS", 20);
    const bool fastOnly = envInt("ORRIMO_FAST_ONLY", 0) != 0;
    const int fastSessionMs = envInt("ORRIMO_FAST_SESSION_MS", 3);
    const bool accountsOnly = envInt("ORRIMO_ACCOUNTS_ONLY", 0) != 0;
    const bool onlyReal = envInt("ORRIMO_REAL_ONLY", 0) != 0;
    const bool forkingServers = envInt("ORRIMO_REAL_SERVERS", 1) != 0;
    const bool real = !accountsOnly && (onlyReal || forkingServers);
    const bool accounts = accountsOnly || (!onlyReal && forkingServers && envInt("ORRIMO_ACCOUNTS", 1) != 0);
    // Only rows at forking servers: none at the scripted server.
    const bool realOnly = accountsOnly || onlyReal;
    std::unique_ptr<Calendars> cals;
    // Every server first, so that they share two cores and the clients the others.
    std::vector<Server> servers;
    std::vector<qint64> pids;
    std::unique_ptr<FtpTestServer> fastAlone, fast;
    if (!realOnly) {
        cals = std::make_unique<Calendars>();
        for (int late : {0, lateMs})
            for (int limit : {1, 2, 0}) {
                servers.push_back({limit, late, startServer(limit, sessionMs, late)});
                if (!servers.back().server)
                    return 1;
                pids.push_back(servers.back().server->pid());
            }
        // The fast server, and one without a limit to measure its session time.
        fastAlone = startServer(0, fastSessionMs, 0);
        fast = startServer(2, fastSessionMs, 0, true);
        if (!fastAlone || !fast)
            return 1;
        pids.push_back(fastAlone->pid());
        pids.push_back(fast->pid());
    }
    std::vector<std::unique_ptr<sessionlimits::ForkingRowSet>> forking;
    if (real)
        forking.push_back(std::make_unique<sessionlimits::ForkingServerRows>(
            envInt("ORRIMO_REAL_UPLOADS", 100), envInt("ORRIMO_REAL_RUNS_AT_ONE", 20), envInt("ORRIMO_REAL_RUNS", 5)));
    if (accounts)
        forking.push_back(
            std::make_unique<sessionlimits::MultiAccountRows>(sessionlimits::AccountRowSettings::FromEnvironment()));
    for (const auto& rows : forking) {
        if (!rows->isReady()) {
            std::fprintf(stderr, "no %s: %s\n", qPrintable(rows->title()), qPrintable(rows->skipReason()));
            if (realOnly)
                return 1;
        }
        const std::vector<qint64> more = rows->serverPids();
        pids.insert(pids.end(), more.begin(), more.end());
    }
    const QString cores = benchsupport::SeparateServerCores(pids);
    if (realOnly) {
        std::printf("%s; load average %s\n", qPrintable(cores), qPrintable(benchsupport::LoadAverage()));
    } else {
        // The server's own session time, where no limit and no lateness can add to it.
        const double session = sessionSeconds(*servers[2].server, *cals);
        std::printf("%s; one session alone: %.1f ms; load average %s\n", qPrintable(cores), session * 1e3,
                    qPrintable(benchsupport::LoadAverage()));
        for (const Server& s : servers) {
            if (fastOnly)
                break;
            if (s.limit == 1) {
                std::printf("\nServer session time %d ms, each place freed %d ms after its session ended\n\n",
                            sessionMs, s.lateMs);
                printHeader();
            }
            for (int n : kSizes)
                if (s.lateMs == 0 || n == kSizes[0])
                    row(*s.server, *cals, s.limit, n, session, s.lateMs == 0);
        }
        fastRow(*fastAlone, *fast, *cals, fastSessionMs);
    }
    for (const auto& rows : forking)
        if (rows->isReady() && !fastOnly) {
            std::printf("\nload average before the %s %s\n", qPrintable(rows->title()),
                        qPrintable(benchsupport::LoadAverage()));
            rows->run();
        }
    std::printf("\nload average at the end %s\n", qPrintable(benchsupport::LoadAverage()));
    return 0;
}
