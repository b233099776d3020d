// Upload throughput against the loopback pyftpdlib server, compared with curl -T and lftp in the same run:
//  - one 64 MiB file (our session with the default SendBufferSize and with a larger one; curl; lftp "put");
//  - 200 files of 20 KiB (ours: one session per file, all started together as "Upload All" does;
//    curl: one process reusing its connection for all 200, and one process per file; lftp: "mput" over one
//    connection, and "mirror -R --parallel=8").
// Prints each time and the ratios ours / peer at the end, and the client's own CPU time of the 64 MiB uploads.
#include "bench/support/bench_main.h"
#include "bench/support/curl_uploads.h"
#include "bench/support/lftp_peer.h"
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
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>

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
std::map<std::string, double> seconds;    // mean seconds per iteration, by benchmark name
std::map<std::string, double> cpuSeconds; // mean CPU seconds per iteration of the client, by benchmark name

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
    const double cpuBefore = benchsupport::CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!runSessions({"large.bin"}, fixture->local.path(), state.range(0)))
            state.SkipWithError("upload failed");
        total += t.nsecsElapsed() / 1e9;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    record(state, "large ours " + std::to_string(state.range(0)), total);
    cpuSeconds["large ours " + std::to_string(state.range(0))] =
        (benchsupport::CpuSeconds(RUSAGE_SELF) - cpuBefore) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * kLargeSize);
}

void BM_Large_Curl(benchmark::State& state)
{
    double total = 0;
    const double cpuBefore = benchsupport::CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!runCurl({"-T", fixture->local.filePath("large.bin"), fixture->url()}))
            state.SkipWithError("curl failed");
        total += t.nsecsElapsed() / 1e9;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    record(state, "large curl", total);
    cpuSeconds["large curl"] =
        (benchsupport::CpuSeconds(RUSAGE_CHILDREN) - cpuBefore) / static_cast<double>(state.iterations());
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

benchsupport::CurlUploads smallCurl; // curl's transfers of the small files, its stalls counted

void BM_Small_CurlOneProcess(benchmark::State& state)
{
    const QString host = QString("127.0.0.1:%1").arg(fixture->server.port());
    for (auto _ : state) {
        const double before = smallCurl.seconds;
        benchsupport::RunCurlUploads(fixture->local.filePath("small") + "/", fixture->smallNames, {host},
                                     "tester:secret", smallCurl);
        if (smallCurl.failed)
            state.SkipWithError("curl failed");
        state.SetIterationTime(smallCurl.seconds - before);
    }
    record(state, "small curl one process", smallCurl.seconds);
    // Curl at the pace of its transfers that did not stall.
    if (const double unstalled = benchsupport::UnstalledSeconds(smallCurl); unstalled > 0)
        seconds["small curl unstalled"] = unstalled;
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

// lftp with one script on one connection; the time and CPU of the whole process, log-on included.
void BM_Lftp(benchmark::State& state, const std::string& name, const std::function<QString()>& script)
{
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto run = benchsupport::RunLftp({{"127.0.0.1", fixture->server.port(), script()}}, "tester", "secret");
        if (!run.ok)
            state.SkipWithError("lftp failed");
        total += run.seconds;
        cpu += run.cpuSeconds;
        state.SetIterationTime(run.seconds);
    }
    record(state, name, total);
    cpuSeconds[name] = cpu / static_cast<double>(state.iterations());
}

int lftpRun = 0;

BENCHMARK_CAPTURE(BM_Lftp, large_put, "large lftp", [] {
    return "put -O / " + benchsupport::LftpQuoted(fixture->local.filePath("large.bin"));
})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lftp, small_mput_one_connection, "small lftp mput", [] {
    return benchsupport::LftpMputScript(fixture->local.filePath("small"), fixture->smallNames);
})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lftp, small_mirror_parallel8, "small lftp mirror", [] {
    // A new server folder each run, so that every file is sent.
    return benchsupport::LftpMirrorScript(fixture->local.filePath("small"), QString("/mirror%1").arg(++lftpRun));
})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large_Curl)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large_Ours)->Arg(2048)->Arg(256 * 1024)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Small_CurlOneProcess)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Small_CurlProcessPerFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Small_Ours)->Arg(2048)->Arg(64 * 1024)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void printRatio(const char* label, const std::string& ours, const std::string& theirs)
{
    if (!seconds.count(ours) || !seconds.count(theirs))
        return;
    std::printf("  %-62s %8.3f s / %8.3f s = %5.2f", label, seconds[ours], seconds[theirs],
                seconds[ours] / seconds[theirs]);
    if (cpuSeconds.count(ours) && cpuSeconds.count(theirs))
        std::printf("   (CPU %.3f s / %.3f s)", cpuSeconds[ours], cpuSeconds[theirs]);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunAgainstServer(argc, argv, fixture, [] {
        printRatio("64 MiB, SendBufferSize 2048 / curl", "large ours 2048", "large curl");
        printRatio("64 MiB, SendBufferSize 2048 / lftp put", "large ours 2048", "large lftp");
        printRatio("64 MiB, SendBufferSize 262144 / curl", "large ours 262144", "large curl");
        printRatio("200 x 20 KiB, sessions together (2048) / curl one process", "small ours 2048",
                   "small curl one process");
        printRatio("200 x 20 KiB, sessions together (65536) / curl one process", "small ours 65536",
                   "small curl one process");
        printRatio("200 x 20 KiB, sessions together (2048) / curl, its unstalled pace", "small ours 2048",
                   "small curl unstalled");
        benchsupport::PrintCurlProcesses(smallCurl);
        printRatio("200 x 20 KiB, sessions together (2048) / curl per file", "small ours 2048",
                   "small curl process per file");
        printRatio("200 x 20 KiB, sessions together (2048) / lftp mput", "small ours 2048", "small lftp mput");
        printRatio("200 x 20 KiB, sessions together (2048) / lftp mirror -R --parallel=8", "small ours 2048",
                   "small lftp mirror");
    });
}
