#include "bench/support/ftp_servers.h"

#include <cstdio>

namespace benchsupport {

bool StartFtpServers(const QStringList& hosts, std::vector<std::unique_ptr<testsupport::FtpTestServer>>& servers)
{
    servers.clear();
    for (const QString& host : hosts) {
        testsupport::FtpTestServer::Options options;
        options.host = host;
        options.port = 21;
        servers.push_back(std::make_unique<testsupport::FtpTestServer>(options));
        if (!servers.back()->isRunning()) {
            std::fprintf(stderr, "%s\n", qPrintable(servers.back()->errorText()));
            return false;
        }
    }
    return true;
}

} // namespace benchsupport
