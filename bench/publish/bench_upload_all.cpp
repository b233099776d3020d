// "Upload All" of 100 calendars of 50 KiB to two FTP configurations (200 uploads, one session each, all started
// together), driven through the main window offscreen, against curl -T uploading the same 200 files (one curl
// process per server, reusing its connection, both running at once) and against lftp (one process per server,
// both at once: "mput" over one connection, and "mirror -R --parallel=8"). Also prints the program's peak
// resident memory (VmHWM) before and after the runs.
//
// Also printed: the CPU time (user + system, all threads) per upload of the program and of curl, each curl
// process's own time and how many of its transfers took over half a second (curl 7.88 sometimes waits a whole
// second before it opens a passive data connection, a wait in curl's own loop, not on the network).
//
// The configurations connect to port 21, so the servers listen on port 21 of 127.0.9.1 and 127.0.9.2 (root).
#include "app/publish/calendar_rows.h"
#include "app/startup/app_open.h"
#include "app/startup/globals.h"
#include "app/window/window1.h"
#include "bench/support/calendar_text.h"
#include "bench/support/curl_uploads.h"
#include "bench/support/ftp_servers.h"
#include "bench/support/lftp_peer.h"
#include "platform/files/user_folders.h"
#include "platform/gui/application.h"
#include "platform/gui/tab_panel.h"
#include "plist/plist_file.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/temp_home.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>

using namespace testsupport;

namespace {

constexpr int kCalendars = 100;
constexpr int kCalendarSize = 50 * 1024;

long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Fixture
{
    TempHome home;
    std::vector<std::unique_ptr<FtpTestServer>> servers;
    QString folder;
    QStringList names;
    std::unique_ptr<orrimo::Window1> window;

    bool start()
    {
        if (!benchsupport::StartFtpServers({QStringLiteral("127.0.9.1"), QStringLiteral("127.0.9.2")}, servers))
            return false;
        folder = home.path() + QStringLiteral("/cals/");
        QDir().mkpath(folder);
        for (int i = 0; i < kCalendars; ++i) {
            const QString name = QStringLiteral("cal%1.ics").arg(i, 3, 10, QLatin1Char('0'));
            writeFile(folder + name, benchsupport::CalendarText(i, kCalendarSize));
            names << name;
        }

        plist prefs{platform::SpecialFolder::PreferencesFile()};
        prefs.root->SetInteger(QStringLiteral("ConfigNumber"), 2);
        prefs.root->child(QStringLiteral("ConfigName"))->SetString(QStringLiteral("1"), QStringLiteral("A"));
        prefs.root->child(QStringLiteral("ConfigName"))->SetString(QStringLiteral("2"), QStringLiteral("B"));
        prefs.Save();

        orrimo::AppEventOpen({2, 0, 0});
        window = std::make_unique<orrimo::Window1>();
        window->setQuitFunction([] {});
        window->open();
        for (const QString& name : names)
            orrimo::AppendCalendarRow(*window, folder, name, name.chopped(4));
        window->TabPanel1()->setValue(3);
        for (int c = 0; c < 2; ++c) {
            window->server[c] = servers[c]->host();
            window->login[c] = servers[c]->user();
            window->password[c] = servers[c]->password();
            window->path[c] = QString();
            window->passive[c] = true;
            window->protocole[c] = 0;
            window->Timeout[c] = 60;
            window->ToBePublish[c] = QString(kCalendars, QLatin1Char('T'));
            window->EmailChanged[c] = false;
        }
        window->showpublish();
        window->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(false);
        return true;
    }
};

Fixture* fixture = nullptr;
std::map<std::string, double> seconds;
std::map<std::string, double> cpuPerUpload; // seconds
benchsupport::CurlUploads curlUploads;

// Clicks "Upload All" and runs the event loop until the run has ended; false unless every upload succeeded.
bool uploadAll()
{
    auto* button = fixture->window->control<QPushButton>(QStringLiteral("UpLoadAll"));
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (button->isEnabled())
            loop.quit();
    });
    button->click();
    poll.start(1);
    loop.exec();
    return orrimo::Globals::OK == 2 * kCalendars &&
           fixture->window->control<QLabel>(QStringLiteral("StaticText1"), 8)->text() ==
               QStringLiteral("Transfer complete");
}

void BM_UploadAll(benchmark::State& state)
{
    double total = 0;
    const double cpuBefore = benchsupport::CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!uploadAll())
            state.SkipWithError("Upload All failed");
        total += t.nsecsElapsed() / 1e9;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    seconds["ours"] = total / double(state.iterations());
    cpuPerUpload["ours"] =
        (benchsupport::CpuSeconds(RUSAGE_SELF) - cpuBefore) / double(state.iterations() * 2 * kCalendars);
}

void BM_CurlTwoServers(benchmark::State& state)
{
    const QStringList hosts = {fixture->servers[0]->host(), fixture->servers[1]->host()};
    for (auto _ : state) {
        const double before = curlUploads.seconds;
        benchsupport::RunCurlUploads(fixture->folder, fixture->names, hosts, QStringLiteral("tester:secret"),
                                     curlUploads);
        if (curlUploads.failed)
            state.SkipWithError("curl failed");
        state.SetIterationTime(curlUploads.seconds - before);
    }
    seconds["curl"] = curlUploads.seconds / curlUploads.runs;
    cpuPerUpload["curl"] = curlUploads.cpuSeconds / double(curlUploads.runs * 2 * kCalendars);
}

// One lftp process per server, both at once, each with the script `script` gives for its host's index.
void BM_LftpTwoServers(benchmark::State& state, const std::string& name, QString (*script)(int run))
{
    double total = 0;
    double cpu = 0;
    int run = 0;
    for (auto _ : state) {
        ++run;
        std::vector<benchsupport::LftpJob> jobs;
        for (const auto& server : fixture->servers)
            jobs.push_back({server->host(), 21, script(run)});
        const auto result = benchsupport::RunLftp(jobs, QStringLiteral("tester"), QStringLiteral("secret"));
        if (!result.ok)
            state.SkipWithError("lftp failed");
        total += result.seconds;
        cpu += result.cpuSeconds;
        state.SetIterationTime(result.seconds);
    }
    seconds[name] = total / double(state.iterations());
    cpuPerUpload[name] = cpu / double(state.iterations() * 2 * kCalendars);
}

QString lftpMput(int)
{
    return benchsupport::LftpMputScript(fixture->folder.chopped(1), fixture->names);
}

QString lftpMirror(int run)
{
    // A new server folder each run, so that every file is sent.
    return benchsupport::LftpMirrorScript(fixture->folder.chopped(1), QStringLiteral("/mirror%1").arg(run));
}

BENCHMARK(BM_CurlTwoServers)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LftpTwoServers, mput_one_connection, "lftp mput", lftpMput)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LftpTwoServers, mirror_parallel8, "lftp mirror", lftpMirror)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadAll)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gui::Application app(argc, argv);
    Fixture f;
    if (!f.start())
        return 1;
    fixture = &f;
    const long before = peakKiB();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const long after = peakKiB();

    std::printf("\n200 uploads of 50 KiB (100 calendars x 2 configurations), same run:\n");
    const std::pair<const char*, const char*> peers[] = {
        {"curl", "curl -T (two processes at once)"},
        {"lftp mput", "lftp mput (two processes at once)"},
        {"lftp mirror", "lftp mirror -R --parallel=8 (two processes)"},
    };
    for (const auto& [peer, label] : peers)
        if (seconds.count("ours") && seconds.count(peer))
            std::printf("  Upload All / %-44s %.3f s / %.3f s = %.2f\n", label, seconds["ours"], seconds[peer],
                        seconds["ours"] / seconds[peer]);
    if (cpuPerUpload.count("ours")) {
        std::printf("  CPU time per upload (user + system): Upload All %.2f ms", cpuPerUpload["ours"] * 1e3);
        for (const auto& [peer, label] : peers)
            if (cpuPerUpload.count(peer))
                std::printf(", %s %.2f ms (ratio %.2f)", peer, cpuPerUpload[peer] * 1e3,
                            cpuPerUpload["ours"] / cpuPerUpload[peer]);
    }
    std::printf("\n");
    benchsupport::PrintCurlProcesses(curlUploads);
    std::printf("  peak resident memory (VmHWM): %.1f MiB before the runs, %.1f MiB after\n", before / 1024.0,
                after / 1024.0);
    return 0;
}
