// "Upload All" of 50, 200 and 800 calendars of 50 KiB to two FTP configurations (two uploads per calendar, one
// session each, started a few at a time by the run), driven through the main window offscreen, against curl -T
// uploading the same files (one curl process per server, reusing its connection, both running at once) and against
// lftp "mirror -R --parallel=8" (one process per server, both at once). Every run goes into a new server folder and
// counts only when every file arrived there with its bytes.
//
// The servers run on two cores of their own, the program and the peers on the others (core_split.h). Printed beside
// the times: the CPU time (user + system) per upload of the program (its own usage) and of each peer (each process's
// own wait4 usage), curl's stalled transfers and the ratio against curl at the pace of the transfers that did not
// stall, the load average, and the program's peak resident memory (VmHWM) before and after the runs.
//
// The configurations connect to port 21, so the servers listen on port 21 of 127.0.9.1 and 127.0.9.2 (root).
#include "app/publish/calendar_rows.h"
#include "app/publish/upload_run.h"
#include "app/startup/app_open.h"
#include "app/startup/config_model.h"
#include "app/startup/globals.h"
#include "app/window/window1.h"
#include "bench/support/calendar_peers.h"
#include "bench/support/calendar_text.h"
#include "bench/support/core_split.h"
#include "bench/support/ftp_servers.h"
#include "bench/support/proc_status.h"
#include "platform/files/user_folders.h"
#include "platform/gui/application.h"
#include "platform/gui/tab_panel.h"
#include "plist/plist_file.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/temp_home.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace testsupport;

namespace {

constexpr int kSizes[] = {50, 200, 800};
constexpr int kCalendarSize = 50 * 1024;
constexpr int kConfigurations = 2;

struct Fixture
{
    TempHome home;
    std::vector<std::unique_ptr<FtpTestServer>> servers;
    std::map<int, QString> folders;   // calendar count -> local folder (no trailing "/")
    std::map<int, QStringList> names; // calendar count -> its file names
    std::unique_ptr<orrimo::Window1> window;
    int rows = 0;
    QString cores;

    bool start()
    {
        if (!benchsupport::StartFtpServers({QStringLiteral("127.0.9.1"), QStringLiteral("127.0.9.2")}, servers))
            return false;
        for (int n : kSizes) {
            folders[n] = home.path() + QStringLiteral("/cals%1").arg(n);
            QDir().mkpath(folders[n]);
            for (int i = 0; i < n; ++i) {
                const QString name = QStringLiteral("cal%1.ics").arg(i, 3, 10, QLatin1Char('0'));
                writeFile(folders[n] + QLatin1Char('/') + name, benchsupport::CalendarText(i, kCalendarSize));
                names[n] << name;
            }
        }

        plist prefs{platform::SpecialFolder::PreferencesFile()};
        prefs.root->SetInteger(QStringLiteral("ConfigNumber"), kConfigurations);
        prefs.root->child(QStringLiteral("ConfigName"))->SetString(QStringLiteral("1"), QStringLiteral("A"));
        prefs.root->child(QStringLiteral("ConfigName"))->SetString(QStringLiteral("2"), QStringLiteral("B"));
        prefs.Save();

        orrimo::AppEventOpen({2, 0, 0});
        window = std::make_unique<orrimo::Window1>();
        window->setQuitFunction([] {});
        window->open();
        window->TabPanel1()->setValue(3);
        for (int c = 0; c < kConfigurations; ++c) {
            window->server[c] = servers[size_t(c)]->host();
            window->login[c] = servers[size_t(c)]->user();
            window->password[c] = servers[size_t(c)]->password();
            window->passive[c] = true;
            window->protocole[c] = 0;
            window->Timeout[c] = 60;
            window->EmailChanged[c] = false;
        }
        window->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(false);
        cores = benchsupport::SeparateServerCores({servers[0]->pid(), servers[1]->pid()});
        return true;
    }

    // The window lists the n calendars of folders[n], each published by both configurations.
    void useCalendars(int n)
    {
        if (rows == n)
            return;
        while (orrimo::CalendarRowCount(*window) > 0)
            orrimo::RemoveCalendarRow(*window, orrimo::CalendarRowCount(*window));
        for (const QString& name : names[n])
            orrimo::AppendCalendarRow(*window, folders[n] + QLatin1Char('/'), name, name.chopped(4));
        for (int c = 0; c < kConfigurations; ++c)
            window->ToBePublish[c] = QString(n, QLatin1Char('T'));
        window->showpublish();
        rows = n;
    }

    // A new folder of that name on every server; true when all of them hold every file of `local` afterwards.
    void makeServerFolders(const QString& folder)
    {
        for (const auto& server : servers)
            QDir().mkpath(server->root() + folder);
    }
    bool allArrived(const QString& folder, const QString& local, const QStringList& files) const
    {
        for (const auto& server : servers)
            if (benchsupport::FilesArrived(server->root() + folder, local, files) != files.size())
                return false;
        return true;
    }
};

Fixture* fixture = nullptr;
benchsupport::CalendarPeers peers(QStringLiteral("Upload All"), kConfigurations);

// Clicks "Upload All" and runs the event loop until the run has ended; false unless every upload succeeded.
bool uploadAll(int n)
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
    return orrimo::Globals::OK == kConfigurations * n &&
           fixture->window->control<QLabel>(QStringLiteral("StaticText1"), 8)->text() ==
               QStringLiteral("Transfer complete");
}

void BM_UploadAll(benchmark::State& state)
{
    const int n = int(state.range(0));
    fixture->useCalendars(n);
    for (auto _ : state) {
        const QString folder = QStringLiteral("/ours%1_%2/").arg(n).arg(peers.ourRuns(n));
        fixture->makeServerFolders(folder);
        for (int c = 0; c < kConfigurations; ++c)
            fixture->window->path[c] = folder;
        const bool ok = peers.timeOurs(state, n, [n] { return uploadAll(n); });
        if (!ok || !fixture->allArrived(folder, orrimo::UploadCopyFolder(), fixture->names[n]))
            state.SkipWithError("Upload All failed or a file did not arrive");
    }
}

void BM_Curl(benchmark::State& state)
{
    const int n = int(state.range(0));
    peers.benchCurl(state, fixture->servers, fixture->folders[n], fixture->names[n], [n](const QString& folder) {
        return fixture->allArrived(folder, fixture->folders[n], fixture->names[n]);
    });
}

void BM_LftpMirror(benchmark::State& state)
{
    const int n = int(state.range(0));
    peers.benchLftpMirror(state, fixture->servers, fixture->folders[n], [n](const QString& folder) {
        return fixture->allArrived(folder, fixture->folders[n], fixture->names[n]);
    });
}

// Size by size, the three side by side.
#define ORRIMO_SIZE(n)                                                                                                 \
    BENCHMARK(BM_UploadAll)->Arg(n)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);                    \
    BENCHMARK(BM_Curl)->Arg(n)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);                         \
    BENCHMARK(BM_LftpMirror)->Arg(n)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond)
ORRIMO_SIZE(50);
ORRIMO_SIZE(200);
ORRIMO_SIZE(800);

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
    std::printf("%s; load average %s\n", qPrintable(f.cores), qPrintable(benchsupport::LoadAverage()));
    const long before = benchsupport::StatusKiB(QStringLiteral("self"), "VmHWM");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const long after = benchsupport::StatusKiB(QStringLiteral("self"), "VmHWM");
    for (int n : kSizes)
        peers.print(n);
    std::printf("\n  load average at the end %s\n", qPrintable(benchsupport::LoadAverage()));
    std::printf("  peak resident memory (VmHWM): %.1f MiB before the runs, %.1f MiB after\n", before / 1024.0,
                after / 1024.0);
    fixture = nullptr;
    return 0;
}
