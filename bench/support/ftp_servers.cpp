/*
 * Starts one FTP test server per loopback host, and checks uploads by comparing the files' bytes
 * on disk.
 */
#include "bench/support/ftp_servers.h"

#include <QFile>
#include <cstdio>

namespace benchsupport {

bool StartFtpServers(const QStringList& hosts, std::vector<std::unique_ptr<testsupport::FtpTestServer>>& servers)
{
    // Servers of an earlier call are destroyed first, as a new one may want the same address and
    // port.
    servers.clear();
    for (const QString& host : hosts) {
        testsupport::FtpTestServer::Options options;
        options.host = host;
        options.port = 21;
        servers.push_back(std::make_unique<testsupport::FtpTestServer>(options));
        // On failure the servers started so far, and the failed one, stay in the caller's list.
        if (!servers.back()->isRunning()) {
            std::fprintf(stderr, "%s\n", qPrintable(servers.back()->errorText()));
            return false;
        }
    }
    return true;
}

int FilesArrived(const QString& serverFolder, const QString& localFolder, const QStringList& names)
{
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    int arrived = 0;
    for (const QString& name : names) {
        const QByteArray local = bytes(localFolder + QLatin1Char('/') + name);
        // A file that cannot be read also gives empty bytes, so an empty local file is not
        // counted; otherwise two missing files would match.
        if (!local.isEmpty() && bytes(serverFolder + QLatin1Char('/') + name) == local)
            ++arrived;
    }
    return arrived;
}

} // namespace benchsupport
