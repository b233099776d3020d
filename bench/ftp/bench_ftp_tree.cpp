// Folder trees against the loopback pyftpdlib server, with curl and lftp as peers in the same run.
//
// Upload: 300 files of 4 KiB in 30 folders (10 folders, each with 2 subfolders), uploaded by one StartPutDir
// session; by one curl process with --ftp-create-dirs that reuses its connection for all 300 files; by lftp's
// "mput -d" over one connection and by its "mirror -R --parallel=8". Every run goes into a new server folder, so
// each client makes every folder.
//
// Deletion: one server folder of 5,000, 20,000 and 100,000 empty files deleted by one StartDeleteDir session
// (its wall time and the client's own CPU time), and by lftp's "rm -r".
#include "bench/support/bench_main.h"
#include "bench/support/curl_uploads.h"
#include "bench/support/ftp_session_run.h"
#include "bench/support/lftp_peer.h"
#include "bench/support/peer_process.h"
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>

using namespace testsupport;

namespace {

// Folder trees are uploaded by four clients and large flat folders are deleted by two, and mean
// times are gathered in maps keyed by benchmark name. BM_Tree and BM_DeleteTree give every
// iteration a server folder of its own, numbered from one shared counter, time the client's work
// alone and then look at the server's disk for the result. The curl upload also keeps per-transfer
// totals, from which main works out a time without stalls. The report in main finds its figures by
// rebuilding the same key strings, so a name changed at a registration must be changed there too.
constexpr int kFilesPerFolder = 10;
constexpr qint64 kFileSize = 4096;

// Builds the local tree once, for all uploads: d00 to d09, each with sub1 and sub2, and ten files
// in each of the 30 folders. The paths in `files` stay relative because curl's URLs and lftp's
// mput both reuse them below a different top folder.
struct Fixture
{
    FtpTestServer server;
    QTemporaryDir local;
    QStringList files; // paths relative to the tree's top
    Fixture()
    {
        QStringList folders;
        for (int i = 0; i < 10; ++i) {
            const QString top = QString("d%1").arg(i, 2, 10, QChar('0'));
            folders << top << top + "/sub1" << top + "/sub2";
        }
        for (const QString& folder : folders) {
            QDir(local.path()).mkpath("tree/" + folder);
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const QString file = folder + QString("/cal%1.ics").arg(f);
                // files.size() is read before the append, so the second argument runs from 0 to
                // 299 and differs for each file.
                writeFile(local.filePath("tree/" + file), randomBytes(kFileSize, static_cast<quint32>(files.size())));
                files << file;
            }
        }
    }
};

Fixture* fixture = nullptr;
std::map<std::string, double> seconds;    // mean seconds per run, by benchmark name
std::map<std::string, double> cpuSeconds; // mean CPU seconds per run of the client, by benchmark name
// Shared by uploads and deletions, so no folder name comes up twice in a run of the program.
int runNumber = 0;

bool uploadOurs(const QString& serverFolder)
{
    auto s = makeFtpSession(fixture->server.port());
    s->SetTimeoutSeconds(120);
    s->SetLocalFolderItem(fixture->local.filePath("tree"));
    s->SetServerDirectoryPathName(serverFolder);
    return benchsupport::RunToEnd(*s, [&] { s->StartPutDir(); });
}

// curl's stalled transfers (over 0.5 s) and the time of the others, over all its runs.
int curlTransfers = 0;
// A stalled transfer is counted here and in curlTransfers, but its time is left out of
// curlFastSeconds.
int curlStalled = 0;
double curlFastSeconds = 0;
// Turns the totals over all runs back into a time per run in main.
int curlRuns = 0;

bool uploadCurl(const QString& serverFolder)
{
    // The -w format makes curl print one line with the total time after each transfer; the parsing
    // loop below depends on that.
    QStringList args = {"-s", "-S", "--user", "tester:secret", "--ftp-create-dirs", "-w", "%{time_total}\n"};
    const QString base = QString("ftp://127.0.0.1:%1/%2/").arg(fixture->server.port()).arg(serverFolder);
    // curl pairs each -T with the URL that follows it, so one process handles all the files in
    // order and can keep its connection.
    for (const QString& file : fixture->files)
        args << "-T" << fixture->local.filePath("tree/" + file) << base + file;
    const benchsupport::PeerResult r = benchsupport::RunPeers({{"curl", args}}).front();
    ++curlRuns;
    for (const QByteArray& line : r.output.split('\n')) {
        // The output ends in a newline, so split() yields an empty last piece that must not count
        // as a transfer.
        if (line.isEmpty())
            continue;
        ++curlTransfers;
        // A line of 0.004 adds to the fast time, one of 1.2 counts as a stall, and exactly 0.5 is
        // still fast.
        if (line.toDouble() > 0.5)
            ++curlStalled;
        else
            curlFastSeconds += line.toDouble();
    }
    return r.ended && r.exitCode == 0;
}

bool runLftp(const QString& script)
{
    const QString host = QStringLiteral("127.0.0.1");
    return benchsupport::RunLftp({{host, fixture->server.port(), script}}, "tester", "secret").ok;
}

// The lcd comes first because the file names are relative to the tree's top. The target folder is
// new, so it is made before mput, whose -d option recreates the subfolders below it.
bool uploadLftpMput(const QString& serverFolder)
{
    QStringList files;
    for (const QString& file : fixture->files)
        files << benchsupport::LftpQuoted(file);
    return runLftp("lcd " + benchsupport::LftpQuoted(fixture->local.filePath("tree")) + "; mkdir " +
                   benchsupport::LftpQuoted("/" + serverFolder) + "; mput -d -O " +
                   benchsupport::LftpQuoted("/" + serverFolder) + " " + files.join(' '));
}

bool uploadLftpMirror(const QString& serverFolder)
{
    return runLftp(benchsupport::LftpMirrorScript(fixture->local.filePath("tree"), "/" + serverFolder));
}

enum class Client { Ours, Curl, LftpMput, LftpMirror };

// `name` is both the key in `seconds` and the start of the server folder's name. It may hold a
// space, as in "lftp mput4", which is why the lftp scripts quote their paths; curl's name goes
// into a URL as it stands and has none.
void BM_Tree(benchmark::State& state, Client client, const std::string& name)
{
    double total = 0;
    for (auto _ : state) {
        const QString folder = QString::fromStdString(name) + QString::number(++runNumber);
        QElapsedTimer t;
        t.start();
        bool ok = false;
        switch (client) {
        case Client::Ours:
            ok = uploadOurs(folder);
            break;
        case Client::Curl:
            ok = uploadCurl(folder);
            break;
        case Client::LftpMput:
            ok = uploadLftpMput(folder);
            break;
        case Client::LftpMirror:
            ok = uploadLftpMirror(folder);
            break;
        }
        if (!ok)
            state.SkipWithError("upload failed");
        const double elapsed = t.nsecsElapsed() / 1e9;
        total += elapsed;
        state.SetIterationTime(elapsed);
        // Runs after the time is taken, so the listing costs the client nothing. It counts the top
        // folders d00 to d09 and does not look below them.
        if (QDir(fixture->server.root() + "/" + folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() != 10)
            state.SkipWithError("the server tree is incomplete");
    }
    seconds[name] = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * fixture->files.size() * kFileSize);
}

BENCHMARK_CAPTURE(BM_Tree, curl_one_process, Client::Curl, "curl")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tree, lftp_mput, Client::LftpMput, "lftp mput")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tree, lftp_mirror_parallel8, Client::LftpMirror, "lftp mirror")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tree, ours_StartPutDir, Client::Ours, "ours")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A server folder holding `count` empty files (made on the server's disk directly).
QString seedFolder(int count)
{
    // The folder is made on disk, not over FTP, so preparing it puts no load on the server.
    const QString folder = QStringLiteral("del%1").arg(++runNumber);
    QDir(fixture->server.root()).mkdir(folder);
    for (int i = 0; i < count; ++i) {
        QFile file(fixture->server.root() + "/" + folder + QStringLiteral("/cal%1.ics").arg(i, 6, 10, QChar('0')));
        // Opening for writing creates the empty file, and the QFile closes it at the end of each
        // pass, so 100,000 files never need more than one open handle here.
        file.open(QIODevice::WriteOnly);
    }
    return folder;
}

bool deleteOurs(const QString& serverFolder)
{
    auto s = makeFtpSession(fixture->server.port());
    s->SetTimeoutSeconds(120);
    s->SetServerDirectoryPathName("/" + serverFolder);
    return benchsupport::RunToEnd(*s, [&] { s->StartDeleteDir(); });
}

// The argument of each registration is the number of files. The names built here, such as "delete
// ours 5000", are rebuilt in main to look the results up.
void BM_DeleteTree(benchmark::State& state, bool ours)
{
    const int count = static_cast<int>(state.range(0));
    const std::string name = (ours ? "delete ours " : "delete lftp ") + std::to_string(count);
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        // Must stay ahead of the CPU reading and the timer: the files are made in this process,
        // and their cost would otherwise be charged to our client through RUSAGE_SELF.
        const QString folder = seedFolder(count);
        const int who = ours ? RUSAGE_SELF : RUSAGE_CHILDREN;
        const double cpuBefore = benchsupport::CpuSeconds(who);
        QElapsedTimer t;
        t.start();
        const bool ok = ours ? deleteOurs(folder) : runLftp("rm -r " + benchsupport::LftpQuoted("/" + folder));
        const double elapsed = t.nsecsElapsed() / 1e9;
        cpu += benchsupport::CpuSeconds(who) - cpuBefore;
        // Success means the folder itself is gone too, not just its files.
        if (!ok || QFileInfo::exists(fixture->server.root() + "/" + folder))
            state.SkipWithError("deletion failed");
        total += elapsed;
        state.SetIterationTime(elapsed);
    }
    seconds[name] = total / static_cast<double>(state.iterations());
    cpuSeconds[name] = cpu / static_cast<double>(state.iterations());
    state.counters["client_cpu_s"] = cpuSeconds[name];
}

// One iteration per size, as each needs a freshly filled folder. Manual time keeps that filling
// out of the reported figure.
BENCHMARK_CAPTURE(BM_DeleteTree, lftp_rm_r, false)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeleteTree, ours_StartDeleteDir, true)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Prints nothing when either benchmark did not run, and checks with count() so that the lookup
// adds no zero entries to the map.
void printRatio(const char* label, const std::string& ours, const std::string& theirs)
{
    if (!seconds.count(ours) || !seconds.count(theirs))
        return;
    std::printf("  %-46s %8.3f s / %8.3f s = %5.2f\n", label, seconds[ours], seconds[theirs],
                seconds[ours] / seconds[theirs]);
}

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunAgainstServer(argc, argv, fixture, [] {
        printRatio("300 files in 30 folders, ours / curl", "ours", "curl");
        // The second condition keeps the divisor above zero. With 900 transfers in 3 runs, 30 of
        // them stalled and 8.7 s spent on the other 870, the pace is 0.01 s a transfer, which
        // gives 0.01 * 900 / 3 = 3 s per run.
        if (curlStalled > 0 && curlTransfers > curlStalled) {
            // curl at the pace of its transfers that did not stall.
            seconds["curl unstalled"] = curlFastSeconds / (curlTransfers - curlStalled) * curlTransfers / curlRuns;
            printRatio("300 files, ours / curl at its unstalled pace", "ours", "curl unstalled");
        }
        if (curlRuns > 0)
            std::printf("  curl: %d of %d transfers stalled (over 0.5 s)\n", curlStalled, curlTransfers);
        printRatio("300 files in 30 folders, ours / lftp mput", "ours", "lftp mput");
        printRatio("300 files in 30 folders, ours / lftp mirror -R", "ours", "lftp mirror");
        // These sizes must equal the Arg values of the deletion benchmarks, or their results are
        // not found.
        for (const int count : {5000, 20000, 100000}) {
            const std::string ours = "delete ours " + std::to_string(count);
            const std::string lftp = "delete lftp " + std::to_string(count);
            if (!seconds.count(ours))
                continue;
            std::printf("  delete a folder of %6d files: ours %7.3f s (client CPU %6.3f s)", count, seconds[ours],
                        cpuSeconds[ours]);
            // Our figures stand on their own when lftp's deletion was not run; the line break
            // after this closes the line in both cases.
            if (seconds.count(lftp))
                std::printf(", lftp rm -r %7.3f s (CPU %6.3f s), ratio %5.2f", seconds[lftp], cpuSeconds[lftp],
                            seconds[ours] / seconds[lftp]);
            std::printf("\n");
        }
    });
}
