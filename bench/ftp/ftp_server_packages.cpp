/*
 * Runs the fetch script through bash and keeps its outcome in static variables, so later calls
 * return the same folder or failure without running it again.
 */
#include "bench/ftp/ftp_server_packages.h"

#include "bench/support/peer_process.h"

namespace sessionlimits {

QString FtpServerPackages(QString* error)
{
    static QString packages;
    static QString failure;
    if (packages.isEmpty() && failure.isEmpty()) {
        const std::vector<benchsupport::PeerResult> fetched = benchsupport::RunPeers(
            {{QStringLiteral("bash"),
              {QStringLiteral(ORRIMO_FETCH_FTP_SERVERS), QStringLiteral(ORRIMO_FTP_SERVERS_FOLDER)}}});
        // The folder is the last line of the script's output; earlier lines may be progress.
        if (!fetched[0].ended || fetched[0].exitCode != 0)
            failure = QStringLiteral("fetch_ftp_servers.sh failed: ") + QString::fromLocal8Bit(fetched[0].errors);
        else
            packages = QString::fromLocal8Bit(fetched[0].output).trimmed().split(QLatin1Char('\n')).last();
    }
    *error = failure;
    return packages;
}

} // namespace sessionlimits
