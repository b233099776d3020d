#include "bench/support/curl_uploads.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace benchsupport {

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return secs(usage.ru_utime) + secs(usage.ru_stime);
}

void RunCurlUploads(const QString& folder, const QStringList& names, const QStringList& hosts, const QString& login,
                    CurlUploads& into)
{
    const QString glob = folder + QStringLiteral("{") + names.join(QLatin1Char(',')) + QStringLiteral("}");
    if (into.processes.size() != size_t(hosts.size())) {
        into.processes.assign(size_t(hosts.size()), CurlProcess{});
        for (int i = 0; i < hosts.size(); ++i)
            into.processes[size_t(i)].host = hosts[i];
    }
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<QProcess>> curl;
    QEventLoop loop;
    int running = int(hosts.size());
    for (int i = 0; i < hosts.size(); ++i) {
        curl.push_back(std::make_unique<QProcess>());
        QObject::connect(curl.back().get(), &QProcess::finished, &loop, [&, i] {
            into.processes[size_t(i)].seconds += t.nsecsElapsed() / 1e9;
            if (--running == 0)
                loop.quit();
        });
        // -w prints each transfer's own time, one line per file.
        curl.back()->start(QStringLiteral("curl"),
                           {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-w"),
                            QStringLiteral("%{time_total}\n"), QStringLiteral("--user"), login, QStringLiteral("-T"),
                            glob, QStringLiteral("ftp://%1/").arg(hosts[i])});
    }
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    into.seconds += t.nsecsElapsed() / 1e9;
    ++into.runs;
    for (size_t i = 0; i < curl.size(); ++i) {
        if (curl[i]->state() != QProcess::NotRunning || curl[i]->exitCode() != 0) {
            into.failed = true;
            curl[i]->kill();
            curl[i]->waitForFinished();
        }
        for (const QByteArray& line : curl[i]->readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            CurlProcess& p = into.processes[i];
            ++p.transfers;
            if (line.toDouble() > 0.5)
                ++p.slowTransfers;
            else
                p.fastSeconds += line.toDouble();
        }
    }
    into.cpuSeconds += CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
}

void PrintCurlProcesses(const CurlUploads& uploads)
{
    if (uploads.runs == 0)
        return;
    for (const CurlProcess& p : uploads.processes)
        if (p.transfers > 0)
            std::printf("  curl to %s: %.3f s per run; %d of %d transfers took over 0.5 s, the others %.3f s per run\n",
                        qPrintable(p.host), p.seconds / uploads.runs, p.slowTransfers, p.transfers,
                        p.fastSeconds / uploads.runs);
}

} // namespace benchsupport
