// Upload throughput against the loopback pyftpdlib server, compared with curl -T in the same run:
//  - one 64 MiB file (our session with the default SendBufferSize and with a larger one; curl);
//  - 200 files of 20 KiB (ours: one session per file, all started together as "Upload All" does;
//    curl: one process reusing its connection for all 200, and one process per file).
// Prints each time and the ratios ours / curl at the end.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace testsupport;

namespace {

constexpr qint64 kLargeSize = qint64(64) * 1024 * 1024;
constexpr int kSmallCount = 200;
constexpr qint64 kSmallSize = 20 * 1024;

struct Fixture
{
    FtpTestServer server;
    QTemporaryDir local;
    QStringList smallNames;
    Fixture()
    {
        writeFile(local.filePath("large.bin"), randomBytes(kLargeSize));
        QDir(local.path()).mkdir("small");
        for (int i = 0; i < kSmallCount; ++i) {
            const QString name = QString("cal%1.ics").arg(i, 3, 10, QChar('0'));
            writeFile(local.filePath("small/" + name), randomBytes(kSmallSize, static_cast<quint32>(i)));
            smallNames << name;
        }
    }
    QString url() const { return QString("ftp://127.0.0.1:%1/").arg(server.port()); }
};

Fixture* fixture = nullptr;
std::map<std::string, double> seconds; // mean seconds per iteration, by benchmark name

void record(benchmark::State& state, const std::string& name, double total)
{
    seconds[name] = total / static_cast<double>(state.iterations());
}

bool runCurl(const QStringList& args)
{
    QProcess curl;
    curl.start("curl", QStringList{"-s", "-S", "--user", "tester:secret"} + args);
    curl.waitForFinished(600000);
    return curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

// Runs sessions until each has ended; false if any failed.
bool runSessions(const QStringList& names, const QString& folder, qint64 sendBufferSize)
{
    // A blocking event loop (not a polling wait), so that the client's own CPU time is what it really uses.
    QEventLoop loop;
    const int count = static_cast<int>(names.size());
    std::vector<std::shared_ptr<FTPSessionClass>> sessions;
    int ended = 0;
    int failed = 0;
    for (const QString& name : names) {
        auto s = makeFtpSession(fixture->server.port(), "tester", "secret", name);
        recorderOf(*s).onSuccess = [&](const QString&) {
            if (++ended == count)
                loop.quit();
        };
        recorderOf(*s).onError = [&](const QString&) {
            ++failed;
            if (++ended == count)
                loop.quit();
        };
        s->SetTimeoutSeconds(120);
        s->SendBufferSize = sendBufferSize;
        s->SetLocalDirectoryPathName(folder + "/");
        s->AddFileName(name);
        s->StartPutFile();
        sessions.push_back(s);
    }
    if (ended < count)
        loop.exec();
    return failed == 0;
}

void BM_Large_Ours(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!runSessions({"large.bin"}, fixture->local.path(), state.range(0)))
            state.SkipWithError("upload failed");
        total += t.nsecsElapsed() / 1e9;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    record(state, "large ours " + std::to_string(state.range(0)), total);
    state.SetBytesProcessed(state.iterations() * kLargeSize);
}

void BM_Large_Curl(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!runCurl({"-T", fixture->local.filePath("large.bin"), fixture->url()}))
            state.SkipWithError("curl failed");
        total += t.nsecsElapsed() / 1e9;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    record(state, "large curl", total);
    state.SetBytesProcessed(state.iterations() * kLargeSize);
}

void BM_Small_Ours(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!runSessions(fixture->smallNames, fixture->local.filePath("small"), state.range(0)))
            state.SkipWithError("upload failed");
        total += t.nsecsElapsed() / 1e9;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    record(state, "small ours " + std::to_string(state.range(0)), total);
}

void BM_Small_CurlOneProcess(benchmark::State& state)
{
    const QString glob = fixture->local.filePath("small") + "/{" + fixture->smallNames.join(',') + "}";
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!runCurl({"-T", glob, fixture->url()}))
            state.SkipWithError("curl failed");
        total += t.nsecsElapsed() / 1e9;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    record(state, "small curl one process", total);
}

void BM_Small_CurlProcessPerFile(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const QString& name : fixture->smallNames)
            if (!runCurl({"-T", fixture->local.filePath("small/" + name), fixture->url()}))
                state.SkipWithError("curl failed");
        total += t.nsecsElapsed() / 1e9;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    record(state, "small curl process per file", total);
}

BENCHMARK(BM_Large_Curl)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large_Ours)->Arg(2048)->Arg(256 * 1024)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Small_CurlOneProcess)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Small_CurlProcessPerFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Small_Ours)->Arg(2048)->Arg(64 * 1024)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void printRatio(const char* label, const std::string& ours, const std::string& theirs)
{
    if (!seconds.count(ours) || !seconds.count(theirs))
        return;
    std::printf("  %-58s %8.3f s / %8.3f s = %5.2f\n", label, seconds[ours], seconds[theirs],
                seconds[ours] / seconds[theirs]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Fixture f;
    if (!f.server.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(f.server.errorText()));
        return 1;
    }
    fixture = &f;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nRatios (ours / curl, lower is faster):\n");
    printRatio("64 MiB, SendBufferSize 2048 / curl", "large ours 2048", "large curl");
    printRatio("64 MiB, SendBufferSize 262144 / curl", "large ours 262144", "large curl");
    printRatio("200 x 20 KiB, sessions together (2048) / curl one process", "small ours 2048",
               "small curl one process");
    printRatio("200 x 20 KiB, sessions together (65536) / curl one process", "small ours 65536",
               "small curl one process");
    printRatio("200 x 20 KiB, sessions together (2048) / curl per file", "small ours 2048",
               "small curl process per file");
    return 0;
}
