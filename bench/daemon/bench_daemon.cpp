// The daemon's cost, against peers doing the same work in the same run:
//  - one upload pass over 50, 100, 200, 800 and 6,400 calendars of 50 KiB published by two FTP configurations (two
//    uploads per calendar, one session each, started a few at a time by the pass), run in this process by the
//    daemon's own pass, against curl -T uploading the same cleaned copies (one curl process per server reusing its
//    connection, both at once) and lftp "mirror -R --parallel=8" (one process per server, both at once). Every run
//    goes into a new server folder and counts only when every file arrived there with its bytes. The servers run on
//    two cores of their own, the pass and the peers on the others (core_split.h); each peer process's CPU time is
//    its own wait4 usage, the pass's that of this process;
//  - the staged "Daemon Orrimo" between passes: CPU time and resident memory over a window (default 60 s; the
//    variable ORRIMO_IDLE_SECONDS sets another).
//
// The configurations connect to port 21, so the servers listen on port 21 of 127.0.13.1 and 127.0.13.2 (root).
#include "bench/support/calendar_peers.h"
#include "bench/support/calendar_text.h"
#include "bench/support/core_split.h"
#include "bench/support/ftp_servers.h"
#include "bench/support/proc_status.h"
#include "common/calendar_copy.h"
#include "daemon/daemon_fixture.h"
#include "daemon/daemon_globals.h"
#include "daemon/settings_load.h"
#include "daemon/staged_daemon.h"
#include "daemon/upload_pass.h"
#include "support/ftp_test_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

using namespace testsupport;
using namespace daemontest;

namespace {

constexpr int kSizes[] = {50, 100, 200, 800, 6400};
constexpr int kCalendarSize = 50 * 1024;
constexpr int kConfigurations = 2;

struct Fixture
{
    TempHome home;
    std::vector<std::unique_ptr<FtpTestServer>> servers;
    std::map<int, QString> folders; // calendar count -> the calendars' folder (no trailing "/")
    std::map<int, QString> copies;  // calendar count -> their cleaned copies, for the peers and the checks
    std::map<int, QStringList> names;
    std::unique_ptr<DaemonHarness> harness;
    int loaded = 0; // the calendar count the harness has loaded
    QString cores;

    bool start()
    {
        if (!benchsupport::StartFtpServers({QStringLiteral("127.0.13.1"), QStringLiteral("127.0.13.2")}, servers))
            return false;
        for (int n : kSizes) {
            folders[n] = home.path() + QStringLiteral("/cals%1").arg(n);
            copies[n] = home.path() + QStringLiteral("/copies%1").arg(n);
            for (int i = 0; i < n; ++i) {
                const QString name = QStringLiteral("cal%1.ics").arg(i, 3, 10, QLatin1Char('0'));
                const QByteArray text = benchsupport::CalendarText(i, kCalendarSize);
                writeBytes(folders[n] + QLatin1Char('/') + name, text);
                writeBytes(copies[n] + QLatin1Char('/') + name, CleanCalendarText(text));
                names[n] << name;
            }
        }
        cores = benchsupport::SeparateServerCores({servers[0]->pid(), servers[1]->pid()});
        return true;
    }

    // The daemon's settings: the n calendars of folders[n], each published by both configurations.
    bool useCalendars(int n)
    {
        if (loaded == n)
            return true;
        PrefsSetup setup;
        setup.log = false;
        setup.onlyModified = false; // every pass delivers every marked calendar
        for (const QString& name : names[n])
            setup.calendars.append({folders[n] + QLatin1Char('/'), name, name.chopped(4), {}});
        for (int c = 0; c < kConfigurations; ++c) {
            ConfigSetup config;
            config.name = QStringLiteral("Site %1").arg(c + 1);
            config.server = servers[size_t(c)]->host();
            config.marks = QString(n, QLatin1Char('T'));
            config.timeout = 60;
            setup.configs.append(config);
        }
        writePrefs(setup);
        harness.reset();
        harness = std::make_unique<DaemonHarness>();
        loaded = n;
        return orrimo::daemon::LoadSettings(harness->g, orrimo::daemon::LoadKind::StartUp) ==
               orrimo::daemon::LoadResult::Loaded;
    }

    void makeServerFolders(const QString& folder)
    {
        for (const auto& server : servers)
            QDir().mkpath(server->root() + folder);
    }
    bool allArrived(const QString& folder, int n) const
    {
        for (const auto& server : servers) {
            const int arrived = benchsupport::FilesArrived(server->root() + folder, copies.at(n), names.at(n));
            if (arrived != names.at(n).size()) {
                std::fprintf(stderr, "%s%s: %d of %d files arrived\n", qPrintable(server->host()), qPrintable(folder),
                             arrived, int(names.at(n).size()));
                for (const QString& name : names.at(n)) {
                    const QFileInfo local(copies.at(n) + QLatin1Char('/') + name);
                    const QFileInfo remote(server->root() + folder + QLatin1Char('/') + name);
                    if (benchsupport::FilesArrived(server->root() + folder, copies.at(n), {name}) != 1)
                        std::fprintf(stderr, "  %s: %lld bytes, %s\n", qPrintable(name), local.size(),
                                     remote.exists() ? qPrintable(QString::number(remote.size()) + " on the server")
                                                     : "missing on the server");
                }
                return false;
            }
        }
        return true;
    }
};

Fixture* fixture = nullptr;
benchsupport::CalendarPeers peers(QStringLiteral("daemon pass"), kConfigurations);

// Points every configuration at `folder` in the preferences file and reloads it, as the daemon does when the file
// changed (setting it in memory alone would not last: the pass's own save makes the next pass reload the file).
bool useServerFolder(const QString& folder)
{
    editPrefs([&](plistDict& r) {
        for (int c = 0; c < kConfigurations; ++c)
            r.child(QStringLiteral("Path"))->SetString(QString::number(c + 1), folder);
    });
    static int edits = 0;
    markPrefsChanged(++edits); // a time the file never had, however fast the passes
    auto& g = fixture->harness->g;
    return orrimo::daemon::ReloadIfChanged(g) == orrimo::daemon::LoadResult::Loaded && g.configs.at(0).path == folder;
}

// One pass, then the event loop until every upload has reported; false unless all succeeded.
bool onePass()
{
    auto& g = fixture->harness->g;
    g.networkavailable = true;
    orrimo::daemon::RunUploadPass(g);
    if (!waitUntil([&] { return g.fichierencours == 0; }, 600000))
        return false;
    return g.networkavailable;
}

void BM_DaemonPass(benchmark::State& state)
{
    const int n = int(state.range(0));
    if (!fixture->useCalendars(n)) {
        state.SkipWithError("the settings did not load");
        return;
    }
    for (auto _ : state) {
        const QString folder = QStringLiteral("/pass%1_%2").arg(n).arg(peers.ourRuns(n));
        fixture->makeServerFolders(folder);
        if (!useServerFolder(folder)) {
            state.SkipWithError("the settings did not reload");
            break;
        }
        if (!peers.timeOurs(state, n, onePass))
            state.SkipWithError("an upload failed");
        else if (!fixture->allArrived(folder, n))
            state.SkipWithError("a file did not arrive");
    }
}

void BM_Curl(benchmark::State& state)
{
    const int n = int(state.range(0));
    peers.benchCurl(state, fixture->servers, fixture->copies[n], fixture->names[n],
                    [n](const QString& folder) { return fixture->allArrived(folder, n); });
}

void BM_LftpMirror(benchmark::State& state)
{
    const int n = int(state.range(0));
    peers.benchLftpMirror(state, fixture->servers, fixture->copies[n],
                          [n](const QString& folder) { return fixture->allArrived(folder, n); });
}

// Size by size, the three side by side.
#define ORRIMO_SIZE(n)                                                                                                 \
    BENCHMARK(BM_DaemonPass)->Arg(n)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);                   \
    BENCHMARK(BM_Curl)->Arg(n)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);                         \
    BENCHMARK(BM_LftpMirror)->Arg(n)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond)
ORRIMO_SIZE(50);
ORRIMO_SIZE(100);
ORRIMO_SIZE(200);
ORRIMO_SIZE(800);
ORRIMO_SIZE(6400);

// utime + stime (clock ticks) and VmRSS (KiB) of a process.
bool sample(pid_t pid, long long* ticks, long* rssKiB)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return false;
    *ticks = fields[11].toLongLong() + fields[12].toLongLong(); // utime, stime
    *rssKiB = benchsupport::StatusKiB(QString::number(pid), "VmRSS");
    return true;
}

// The staged daemon between passes: one calendar in Local mode, a period of 30 minutes.
void idleDaemon()
{
    TempHome home;
    const QString folder = home.path() + QStringLiteral("/cals/");
    const QString site = home.path() + QStringLiteral("/site");
    QDir().mkpath(site);
    writeBytes(folder + QStringLiteral("Work.ics"), benchsupport::CalendarText(0, kCalendarSize));
    PrefsSetup setup;
    setup.log = false;
    setup.uploadTime = 30;
    setup.calendars = {{folder, QStringLiteral("Work.ics"), QStringLiteral("Work"), {}}};
    ConfigSetup local = LocalConfig(site, QStringLiteral("T"));
    setup.configs = {local};
    writePrefs(setup);

    DevLogListener log; // its lines stay within the bench where a namespace of its own can be made
    StagedDaemon daemon;
    if (daemon.start(log) != 0 || daemon.daemons().isEmpty()) {
        std::printf("  idle daemon: could not start it\n");
        return;
    }
    const pid_t pid = daemon.daemons().last();
    if (!waitUntil([&] { return QFileInfo::exists(site + QStringLiteral("/Work.ics")); }, 30000)) {
        std::printf("  idle daemon: its first pass did not publish\n");
        return;
    }
    const int window =
        qEnvironmentVariableIsSet("ORRIMO_IDLE_SECONDS") ? qEnvironmentVariableIntValue("ORRIMO_IDLE_SECONDS") : 60;
    long long before = 0, after = 0;
    long rss = 0, rssAfter = 0;
    sample(pid, &before, &rss);
    QElapsedTimer t;
    t.start();
    ::sleep(unsigned(window));
    const double elapsed = t.nsecsElapsed() / 1e9;
    if (!sample(pid, &after, &rssAfter)) {
        std::printf("  idle daemon: it ended during the window\n");
        return;
    }
    const double cpu = double(after - before) / double(::sysconf(_SC_CLK_TCK)) / elapsed * 100.0;
    std::printf("  idle daemon over %.0f s: CPU %.3f %% (%lld ticks), resident memory %.1f MiB (%.1f MiB at the "
                "start of the window)\n",
                elapsed, cpu, after - before, rssAfter / 1024.0, rss / 1024.0);
    daemon.stop(pid);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    {
        Fixture f;
        if (!f.start())
            return 1;
        fixture = &f;
        std::printf("%s; load average %s\n", qPrintable(f.cores), qPrintable(benchsupport::LoadAverage()));
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        for (int n : kSizes)
            peers.print(n);
        std::printf("\n  load average at the end %s\n", qPrintable(benchsupport::LoadAverage()));
        fixture = nullptr;
    }
    if (!qEnvironmentVariableIsSet("ORRIMO_NO_IDLE"))
        idleDaemon();
    return 0;
}
