#pragma once
// lftp as the second peer of the FTP benchmarks (beside curl, whose passive data connections sometimes wait a
// whole second in its own loop): one lftp process per server, all started at once, each running a short script
// on one logged-on connection ("mput" of many files over it, or "mirror -R --parallel=8", which opens up to eight
// connections). Passive mode, no TLS, no retries.
#include <QString>
#include <QStringList>
#include <vector>

namespace benchsupport {

struct LftpJob
{
    QString host;
    int port = 21;
    QString script; // lftp commands after the log-on, ";" separated
};

struct LftpRun
{
    bool ok = false;
    double seconds = 0;    // from the start until the last process ended
    double cpuSeconds = 0; // user + system of the lftp processes, each its own (wait4)
};

// Runs one lftp process per job, all at once, logged on as `user`/`password`; waits for all of them (10 minutes
// at most) and returns the run's figures. ok is false when a process failed or did not end.
LftpRun RunLftp(const std::vector<LftpJob>& jobs, const QString& user, const QString& password);

// The script that uploads `names` of `folder` over one connection into the server folder `serverFolder`.
QString LftpMputScript(const QString& folder, const QStringList& names, const QString& serverFolder = "/");

// The script that copies the local folder `folder` (its files and subfolders) into `serverFolder` with eight
// transfers at a time.
QString LftpMirrorScript(const QString& folder, const QString& serverFolder);

// A word quoted for lftp's command line.
QString LftpQuoted(const QString& word);

} // namespace benchsupport
