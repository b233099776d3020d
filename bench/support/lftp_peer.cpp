/*
 * Writes lftp scripts and runs them, one process per server, through RunPeers(). Each job's script
 * is wrapped in common settings, a log-on and a final quit, and the separate results are folded
 * into one LftpRun.
 */
#include "bench/support/lftp_peer.h"

#include "bench/support/peer_process.h"

#include <algorithm>
#include <cstdio>

namespace benchsupport {

QString LftpQuoted(const QString& word)
{
    // Backslashes are doubled first; the other way round, those added before the quotes would be
    // doubled too.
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
    std::vector<PeerCommand> commands;
    for (const LftpJob& job : jobs) {
        // cmd:fail-exit makes a failed command end lftp, so the closing quit cannot hide it. The
        // job's script is joined on after the last arg(), so a "%1" in a file name stays as it is.
        const QString script =
            QStringLiteral("set cmd:fail-exit yes; set ftp:ssl-allow no; set ftp:passive-mode yes; "
                           "set net:max-retries 1; set xfer:clobber yes; open -u %1,%2 -p %3 %4; ")
                .arg(LftpQuoted(user), LftpQuoted(password))
                .arg(job.port)
                .arg(job.host) +
            job.script + QStringLiteral("; quit");
        commands.push_back({QStringLiteral("lftp"), {QStringLiteral("-c"), script}});
    }
    LftpRun run;
    run.ok = true;
    for (const PeerResult& r : RunPeers(commands)) {
        // The processes run side by side, so times take the longest and CPU adds up: 2 s and 3 s
        // give 3 s, while 0.5 and 0.7 CPU seconds give 1.2.
        run.seconds = std::max(run.seconds, r.seconds);
        run.cpuSeconds += r.cpuSeconds;
        if (!r.ended || r.exitCode != 0) {
            std::fprintf(stderr, "lftp: %s\n", r.errors.constData());
            run.ok = false;
        }
    }
    return run;
}

} // namespace benchsupport
