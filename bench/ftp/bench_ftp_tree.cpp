// Folder-tree upload against the loopback pyftpdlib server: 300 files of 4 KiB in 30 folders (10 folders, each
// with 2 subfolders), uploaded by one StartPutDir session, and by one curl process with --ftp-create-dirs that
// reuses its connection for all 300 files. Every run goes into a new server folder, so both make every folder.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace testsupport;

namespace {

constexpr int kFilesPerFolder = 10;
constexpr qint64 kFileSize = 4096;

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
                writeFile(local.filePath("tree/" + file), randomBytes(kFileSize, static_cast<quint32>(files.size())));
                files << file;
            }
        }
    }
};

Fixture* fixture = nullptr;
double oursSeconds = 0;
double curlSeconds = 0;
int runNumber = 0;

bool uploadOurs(const QString& serverFolder)
{
    QEventLoop loop;
    bool ok = false;
    auto s = makeFtpSession(fixture->server.port());
    s->SetTimeoutSeconds(120);
    s->SetLocalFolderItem(fixture->local.filePath("tree"));
    s->SetServerDirectoryPathName(serverFolder);
    recorderOf(*s).onSuccess = [&](const QString&) {
        ok = true;
        loop.quit();
    };
    recorderOf(*s).onError = [&](const QString&) { loop.quit(); };
    s->StartPutDir();
    loop.exec();
    return ok;
}

bool uploadCurl(const QString& serverFolder)
{
    QStringList args = {"-s", "-S", "--user", "tester:secret", "--ftp-create-dirs"};
    const QString base = QString("ftp://127.0.0.1:%1/%2/").arg(fixture->server.port()).arg(serverFolder);
    for (const QString& file : fixture->files)
        args << "-T" << fixture->local.filePath("tree/" + file) << base + file;
    QProcess curl;
    curl.start("curl", args);
    curl.waitForFinished(600000);
    return curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

void BM_Tree(benchmark::State& state, bool ours)
{
    double total = 0;
    for (auto _ : state) {
        const QString folder = QString(ours ? "ours%1" : "curl%1").arg(++runNumber);
        QElapsedTimer t;
        t.start();
        if (!(ours ? uploadOurs(folder) : uploadCurl(folder)))
            state.SkipWithError("upload failed");
        const double elapsed = t.nsecsElapsed() / 1e9;
        total += elapsed;
        state.SetIterationTime(elapsed);
        if (QDir(fixture->server.root() + "/" + folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() != 10)
            state.SkipWithError("the server tree is incomplete");
    }
    (ours ? oursSeconds : curlSeconds) = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * fixture->files.size() * kFileSize);
}

BENCHMARK_CAPTURE(BM_Tree, curl_one_process, false)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tree, ours_StartPutDir, true)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    if (oursSeconds > 0 && curlSeconds > 0)
        std::printf("\nRatio (ours / curl, lower is faster): 300 files in 30 folders  %8.3f s / %8.3f s = %5.2f\n",
                    oursSeconds, curlSeconds, oursSeconds / curlSeconds);
    return 0;
}
