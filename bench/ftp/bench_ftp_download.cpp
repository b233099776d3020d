// Download throughput against the loopback pyftpdlib server: one 64 MiB file fetched by a StartGetFile session,
// by curl and by lftp's "get", in the same run. Prints each time and the ratios ours / peer at the end, and the
// client's own CPU time per download.
#include "bench/support/bench_main.h"
#include "bench/support/curl_uploads.h"
#include "bench/support/ftp_session_run.h"
#include "bench/support/lftp_peer.h"
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>

using namespace testsupport;

namespace {

// Three clients fetch one file from a shared server into the same local path, and BM_Download
// times them all through one loop. Each client function only reports success; the loop clears the
// old copy, takes wall and CPU time, and checks the size of what arrived. The means go into two
// maps keyed by client name, and printRatio reads them back once the benchmarks have filled them.
// The keys passed at registration must therefore match the strings used in main and printRatio.
constexpr qint64 kLargeSize = qint64(64) * 1024 * 1024;

// Both members exist before the constructor body runs, so server.root() can already take the large
// file. The local folder starts out empty and only receives downloads.
struct Fixture
{
    FtpTestServer server;
    QTemporaryDir local;
    Fixture() { writeFile(server.root() + "/large.bin", randomBytes(kLargeSize)); }
};

// The benchmark bodies use this pointer without a check, so it must be set before the first of
// them runs.
Fixture* fixture = nullptr;
std::map<std::string, double> seconds;    // mean seconds per download, by client
std::map<std::string, double> cpuSeconds; // mean CPU seconds per download of the client

bool downloadOurs()
{
    auto s = makeFtpSession(fixture->server.port());
    s->SetTimeoutSeconds(120);
    s->SetServerDirectoryPathName("");
    s->SetLocalDirectoryPathName(fixture->local.path() + "/");
    s->AddFileName("large.bin");
    return benchsupport::RunToEnd(*s, [&] { s->StartGetFile(); });
}

bool downloadCurl()
{
    QProcess curl;
    curl.start("curl", {"-s", "-S", "--user", "tester:secret", "-o", fixture->local.filePath("large.bin"),
                        QString("ftp://127.0.0.1:%1/large.bin").arg(fixture->server.port())});
    curl.waitForFinished(600000);
    return curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

bool downloadLftp()
{
    const QString script =
        "get -O " + benchsupport::LftpQuoted(fixture->local.path()) + " " + benchsupport::LftpQuoted("/large.bin");
    return benchsupport::RunLftp({{"127.0.0.1", fixture->server.port(), script}}, "tester", "secret").ok;
}

enum class Client { Ours, Curl, Lftp };

void BM_Download(benchmark::State& state, Client client, const std::string& name)
{
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        // Without this, a copy left by the previous client or iteration would pass the size check
        // below even if nothing had been fetched.
        QFile::remove(fixture->local.filePath("large.bin"));
        // Our session runs inside this process, while curl and lftp are child processes.
        // RUSAGE_CHILDREN counts a child only once it has ended and been waited for, so the second
        // reading has to follow the download.
        const int who = client == Client::Ours ? RUSAGE_SELF : RUSAGE_CHILDREN;
        const double cpuBefore = benchsupport::CpuSeconds(who);
        QElapsedTimer t;
        t.start();
        const bool ok = client == Client::Ours ? downloadOurs() : client == Client::Curl ? downloadCurl() : downloadLftp();
        const double elapsed = t.nsecsElapsed() / 1e9;
        cpu += benchsupport::CpuSeconds(who) - cpuBefore;
        if (!ok || QFileInfo(fixture->local.filePath("large.bin")).size() != kLargeSize)
            state.SkipWithError("download failed");
        total += elapsed;
        state.SetIterationTime(elapsed);
    }
    seconds[name] = total / static_cast<double>(state.iterations());
    cpuSeconds[name] = cpu / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * kLargeSize);
}

// Alternating clients, so that a change of the machine's load reaches each of them alike.
BENCHMARK_CAPTURE(BM_Download, curl, Client::Curl, "curl")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Download, ours_StartGetFile, Client::Ours, "ours")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Download, lftp_get, Client::Lftp, "lftp")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A benchmark left out by a filter has no entry, and its line is skipped. The count() test comes
// first because operator[] would insert a zero.
void printRatio(const std::string& peer)
{
    if (!seconds.count("ours") || !seconds.count(peer))
        return;
    std::printf("  64 MiB download, ours / %-5s %8.3f s / %8.3f s = %5.2f   (CPU %.3f s / %.3f s)\n", peer.c_str(),
                seconds["ours"], seconds[peer], seconds["ours"] / seconds[peer], cpuSeconds["ours"],
                cpuSeconds[peer]);
}

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunAgainstServer(argc, argv, fixture, [] {
        printRatio("curl");
        printRatio("lftp");
    });
}
