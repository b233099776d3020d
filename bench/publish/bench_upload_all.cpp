// "Upload All" of 100 calendars of 50 KiB to two FTP configurations (200 uploads, one session each, all started
// together), driven through the main window offscreen, against curl -T uploading the same 200 files (one curl
// process per server, reusing its connection, both running at once). Also prints the program's peak resident
// memory (VmHWM) before and after the runs.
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
#include <QProcess>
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

// A calendar of about `size` bytes: CR LF lines, as calendar programs write them.
QByteArray calendarText(int index, int size)
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int n = 0; text.size() < size - 16; ++n)
        text +=
            "SUMMARY:Event " + QByteArray::number(index) + "-" + QByteArray::number(n) + " of a benchmark calendar\r\n";
    return text + "END:VCALENDAR\r\n";
}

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
    std::unique_ptr<FtpTestServer> servers[2];
    QString folder;
    QStringList names;
    std::unique_ptr<orrimo::Window1> window;

    bool start()
    {
        const char* hosts[] = {"127.0.9.1", "127.0.9.2"};
        for (int i = 0; i < 2; ++i) {
            FtpTestServer::Options options;
            options.host = QString::fromLatin1(hosts[i]);
            options.port = 21;
            servers[i] = std::make_unique<FtpTestServer>(options);
            if (!servers[i]->isRunning()) {
                std::fprintf(stderr, "%s\n", qPrintable(servers[i]->errorText()));
                return false;
            }
        }
        folder = home.path() + QStringLiteral("/cals/");
        QDir().mkpath(folder);
        for (int i = 0; i < kCalendars; ++i) {
            const QString name = QStringLiteral("cal%1.ics").arg(i, 3, 10, QLatin1Char('0'));
            writeFile(folder + name, calendarText(i, kCalendarSize));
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
struct CurlProcess
{
    double seconds = 0;
    int slowTransfers = 0;
    int transfers = 0;
    double fastSeconds = 0; // the time of its transfers that took at most 0.5 s
};
CurlProcess curlProcesses[2];

// User and system CPU seconds of this process (`who` RUSAGE_SELF) or of its waited-for children (RUSAGE_CHILDREN).
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return secs(usage.ru_utime) + secs(usage.ru_stime);
}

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
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!uploadAll())
            state.SkipWithError("Upload All failed");
        total += t.nsecsElapsed() / 1e9;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    seconds["ours"] = total / double(state.iterations());
    cpuPerUpload["ours"] = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / double(state.iterations() * 2 * kCalendars);
}

void BM_CurlTwoServers(benchmark::State& state)
{
    const QString glob =
        fixture->folder + QStringLiteral("{") + fixture->names.join(QLatin1Char(',')) + QStringLiteral("}");
    double total = 0;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QProcess curl[2];
        QEventLoop loop;
        int running = 2;
        for (int i = 0; i < 2; ++i) {
            QObject::connect(&curl[i], &QProcess::finished, &loop, [&, i] {
                curlProcesses[i].seconds += t.nsecsElapsed() / 1e9;
                if (--running == 0)
                    loop.quit();
            });
            // -w prints each transfer's own time, one line per file.
            curl[i].start(QStringLiteral("curl"),
                          {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-w"),
                           QStringLiteral("%{time_total}\n"), QStringLiteral("--user"), QStringLiteral("tester:secret"),
                           QStringLiteral("-T"), glob, QStringLiteral("ftp://%1/").arg(fixture->servers[i]->host())});
        }
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        total += t.nsecsElapsed() / 1e9;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        for (int i = 0; i < 2; ++i) {
            if (curl[i].state() != QProcess::NotRunning || curl[i].exitCode() != 0)
                state.SkipWithError("curl failed");
            for (const QByteArray& line : curl[i].readAllStandardOutput().split('\n')) {
                if (line.isEmpty())
                    continue;
                ++curlProcesses[i].transfers;
                if (line.toDouble() > 0.5)
                    ++curlProcesses[i].slowTransfers;
                else
                    curlProcesses[i].fastSeconds += line.toDouble();
            }
        }
    }
    seconds["curl"] = total / double(state.iterations());
    cpuPerUpload["curl"] = (cpuSeconds(RUSAGE_CHILDREN) - cpuBefore) / double(state.iterations() * 2 * kCalendars);
    for (auto& p : curlProcesses) {
        p.seconds /= double(state.iterations());
        p.fastSeconds /= double(state.iterations());
    }
}

BENCHMARK(BM_CurlTwoServers)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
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

    std::printf("\n200 uploads of 50 KiB (100 calendars x 2 configurations):\n");
    if (seconds.count("ours") && seconds.count("curl"))
        std::printf("  Upload All / curl -T (two processes at once): %.3f s / %.3f s = %.2f\n", seconds["ours"],
                    seconds["curl"], seconds["ours"] / seconds["curl"]);
    if (cpuPerUpload.count("ours"))
        std::printf("  CPU time per upload (user + system): Upload All %.2f ms", cpuPerUpload["ours"] * 1e3);
    if (cpuPerUpload.count("curl"))
        std::printf(", curl %.2f ms", cpuPerUpload["curl"] * 1e3);
    std::printf("\n");
    for (int i = 0; i < 2; ++i)
        if (curlProcesses[i].transfers > 0)
            std::printf("  curl to %s: %.3f s per run; %d of %d transfers took over 0.5 s, the others %.3f s per run\n",
                        qPrintable(fixture->servers[i]->host()), curlProcesses[i].seconds,
                        curlProcesses[i].slowTransfers, curlProcesses[i].transfers, curlProcesses[i].fastSeconds);
    std::printf("  peak resident memory (VmHWM): %.1f MiB before the runs, %.1f MiB after\n", before / 1024.0,
                after / 1024.0);
    return 0;
}
