#include "bench/support/lftp_peer.h"

#include "bench/support/curl_uploads.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace benchsupport {

QString LftpQuoted(const QString& word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString LftpMputScript(const QString& folder, const QStringList& names, const QString& serverFolder)
{
    QString script = QStringLiteral("mput -O ") + LftpQuoted(serverFolder);
    for (const QString& name : names)
        script += QLatin1Char(' ') + LftpQuoted(folder + QLatin1Char('/') + name);
    return script;
}

QString LftpMirrorScript(const QString& folder, const QString& serverFolder)
{
    return QStringLiteral("mirror -R --parallel=8 ") + LftpQuoted(folder) + QLatin1Char(' ') +
           LftpQuoted(serverFolder);
}

LftpRun RunLftp(const std::vector<LftpJob>& jobs, const QString& user, const QString& password)
{
    LftpRun run;
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<QProcess>> lftp;
    QEventLoop loop;
    int running = static_cast<int>(jobs.size());
    for (const LftpJob& job : jobs) {
        lftp.push_back(std::make_unique<QProcess>());
        QObject::connect(lftp.back().get(), &QProcess::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        const QString script =
            QStringLiteral("set cmd:fail-exit yes; set ftp:ssl-allow no; set ftp:passive-mode yes; "
                           "set net:max-retries 1; set xfer:clobber yes; open -u %1,%2 -p %3 %4; ")
                .arg(LftpQuoted(user), LftpQuoted(password))
                .arg(job.port)
                .arg(job.host) +
            job.script + QStringLiteral("; quit");
        lftp.back()->start(QStringLiteral("lftp"), {QStringLiteral("-c"), script});
    }
    if (running > 0) {
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    run.seconds = t.nsecsElapsed() / 1e9;
    run.ok = true;
    for (auto& p : lftp) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished();
            run.ok = false;
        } else if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
            std::fprintf(stderr, "lftp: %s\n", p->readAllStandardError().constData());
            run.ok = false;
        }
    }
    run.cpuSeconds = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return run;
}

} // namespace benchsupport
