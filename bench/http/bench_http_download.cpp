// Download throughput of the HTTP client (file mode) from Python's http.server on loopback, compared with
// curl -o of the same file in the same run. Prints each time and the ratio ours / curl at the end.
#include "platform/http/basic_http.h"
#include "support/ftp_helpers.h"
#include "support/python_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace testsupport;

namespace {

constexpr qint64 kSize = qint64(64) * 1024 * 1024;

// Holds the server, the folder for downloads and the served bytes, which stay in memory so that
// each download can be compared with them.
struct Fixture
{
    PythonHttpServer server;
    QTemporaryDir local;
    QByteArray content;
    bool start()
    {
        content = randomBytes(kSize);
        if (!server.start())
            return false;
        server.put(QStringLiteral("large.bin"), content);
        return true;
    }
};

Fixture* fixture = nullptr;
// Mean seconds per download, stored under "curl" or "ours " plus the buffer size when a benchmark
// ends, and read by printRatio.
std::map<std::string, double> seconds;

bool sameAsServed(const QString& path)
{
    QFile f(path);
    // The size is compared first, so a truncated file is rejected without being read.
    return f.open(QIODevice::ReadOnly) && f.size() == kSize && f.readAll() == fixture->content;
}

bool downloadOurs(qint64 bufferSize, const QString& target)
{
    QEventLoop loop;
    platform::BasicHTTP http;
    bool ok = false;
    // Both callbacks end the loop, but only this one sets `ok`, so a cancelled download returns
    // false.
    http.FileReceived = [&](const QString&, const platform::FolderItem&, bool) {
        ok = true;
        loop.quit();
    };
    http.Cancelled = [&] { loop.quit(); };
    http.Download(fixture->server.url(QStringLiteral("large.bin")), platform::FolderItem(target));
    http.BufferSize = bufferSize; // after Download's Init, which sets the default when it is 0
    loop.exec();
    return ok;
}

void BM_Download_Ours(benchmark::State& state)
{
    const QString target = fixture->local.filePath(QStringLiteral("ours.bin"));
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const bool ok = downloadOurs(state.range(0), target);
        // Taken before the comparison with the served bytes, so that reading 64 MiB back is not
        // part of the time.
        const double s = t.nsecsElapsed() / 1e9;
        if (!ok || !sameAsServed(target))
            state.SkipWithError("download failed");
        total += s;
        state.SetIterationTime(s);
    }
    // main looks these keys up as literal text, such as "ours 32768", so a changed Arg needs the
    // same change there.
    seconds["ours " + std::to_string(state.range(0))] = total / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_Download_Curl(benchmark::State& state)
{
    const QString target = fixture->local.filePath(QStringLiteral("curl.bin"));
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QProcess curl;
        // The time includes starting the curl process and waiting for it to exit, whereas ours
        // runs inside this process.
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-o"), target,
                                            fixture->server.url(QStringLiteral("large.bin"))});
        // Allows ten minutes, well beyond the 30 seconds that QProcess waits by default.
        curl.waitForFinished(600000);
        const double s = t.nsecsElapsed() / 1e9;
        if (curl.exitCode() != 0 || !sameAsServed(target))
            state.SkipWithError("curl failed");
        total += s;
        state.SetIterationTime(s);
    }
    seconds["curl"] = total / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * kSize);
}

// Manual time makes the library report the seconds given to SetIterationTime, leaving out the
// check of each file.
BENCHMARK(BM_Download_Curl)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download_Ours)
    ->Arg(32768)
    ->Arg(1024 * 1024)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void printRatio(const char* label, const std::string& ours)
{
    // A benchmark left out by a command-line filter has no entry, and its ratio is skipped. 0.060
    // s against curl's 0.050 s prints 1.20, so ours took a fifth longer.
    if (!seconds.count(ours) || !seconds.count("curl"))
        return;
    std::printf("  %-44s %8.3f s / %8.3f s = %5.2f\n", label, seconds[ours], seconds["curl"],
                seconds[ours] / seconds["curl"]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Fixture f;
    if (!f.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(f.server.error()));
        return 1;
    }
    // The benchmarks reach the fixture through this pointer to a local of main, so it must be set
    // before they run, and they must end before main returns.
    fixture = &f;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nRatios (ours / curl, lower is faster):\n");
    printRatio("64 MiB, BufferSize 32768 (default) / curl", "ours 32768");
    printRatio("64 MiB, BufferSize 1048576 / curl", "ours 1048576");
    return 0;
}
