// The daemon's cost, against curl where one does the same work:
//  - one upload pass over 200 calendars of 50 KiB published by two FTP configurations (400 uploads, one session
//    each, all started by the pass), run in this process by the daemon's own pass, against curl -T uploading the
//    same 400 files (one curl process per server reusing its connection, both at once);
//  - the staged "Daemon Orrimo" between passes: CPU time and resident memory over a window (default 60 s; the
//    variable ORRIMO_IDLE_SECONDS sets another).
//
// The configurations connect to port 21, so the servers listen on port 21 of 127.0.13.1 and 127.0.13.2 (root).
#include "bench/support/calendar_text.h"
#include "bench/support/curl_uploads.h"
#include "bench/support/ftp_servers.h"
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
#include <string>
#include <unistd.h>

using namespace testsupport;
using namespace daemontest;

namespace {

constexpr int kCalendars = 200;
constexpr int kCalendarSize = 50 * 1024;

struct Fixture
{
    TempHome home;
    std::vector<std::unique_ptr<FtpTestServer>> servers;
    QString folder;
    QStringList names;
    std::unique_ptr<DaemonHarness> harness;

    bool start()
    {
        if (!benchsupport::StartFtpServers({QStringLiteral("127.0.13.1"), QStringLiteral("127.0.13.2")}, servers))
            return false;
        folder = home.path() + QStringLiteral("/cals/");
        PrefsSetup setup;
        setup.log = false;
        setup.onlyModified = false; // every pass delivers every marked calendar
        for (int i = 0; i < kCalendars; ++i) {
            const QString name = QStringLiteral("cal%1.ics").arg(i, 3, 10, QLatin1Char('0'));
            writeBytes(folder + name, benchsupport::CalendarText(i, kCalendarSize));
            names << name;
            setup.calendars.append({folder, name, name.chopped(4), {}});
        }
        for (int c = 0; c < 2; ++c) {
            ConfigSetup config;
            config.name = QStringLiteral("Site %1").arg(c + 1);
            config.server = servers[c]->host();
            config.path = QString();
            config.marks = QString(kCalendars, QLatin1Char('T'));
            config.timeout = 60;
            setup.configs.append(config);
        }
        writePrefs(setup);
        harness = std::make_unique<DaemonHarness>();
        return orrimo::daemon::LoadSettings(harness->g, orrimo::daemon::LoadKind::StartUp) ==
               orrimo::daemon::LoadResult::Loaded;
    }
};

Fixture* fixture = nullptr;
std::map<std::string, double> seconds;
benchsupport::CurlUploads curlUploads;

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
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!onePass())
            state.SkipWithError("an upload failed");
        total += t.nsecsElapsed() / 1e9;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    seconds["ours"] = total / double(state.iterations());
}

void BM_CurlTwoServers(benchmark::State& state)
{
    // curl sends the cleaned copies the pass made, so both send the same bytes.
    const QString copies = fixture->harness->g.copyFolder + QLatin1Char('/');
    const QStringList hosts = {fixture->servers[0]->host(), fixture->servers[1]->host()};
    for (auto _ : state) {
        const double before = curlUploads.seconds;
        benchsupport::RunCurlUploads(copies, fixture->names, hosts, QStringLiteral("tester:secret"), curlUploads);
        if (curlUploads.failed)
            state.SkipWithError("curl failed");
        state.SetIterationTime(curlUploads.seconds - before);
    }
    seconds["curl"] = curlUploads.seconds / curlUploads.runs;
}

BENCHMARK(BM_DaemonPass)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlTwoServers)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// utime + stime (clock ticks) and VmRSS (KiB) of a process.
bool sample(pid_t pid, long long* ticks, long* rssKiB)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return false;
    *ticks = fields[11].toLongLong() + fields[12].toLongLong(); // utime, stime
    *rssKiB = -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            *rssKiB = line.mid(6).trimmed().split(' ').value(0).toLong();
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

    StagedDaemon daemon;
    if (daemon.start() != 0 || daemon.daemons().isEmpty()) {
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
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::printf("\n400 uploads of 50 KiB (200 calendars x 2 configurations):\n");
        if (seconds.count("ours") && seconds.count("curl"))
            std::printf("  daemon pass / curl -T (two processes at once): %.3f s / %.3f s = %.2f\n", seconds["ours"],
                        seconds["curl"], seconds["ours"] / seconds["curl"]);
        benchsupport::PrintCurlProcesses(curlUploads);
        fixture = nullptr;
    }
    idleDaemon();
    return 0;
}
