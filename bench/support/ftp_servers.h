#pragma once
// The loopback FTP servers the publishing benchmarks upload to: configurations always connect to port 21, so each
// server listens on port 21 of a loopback address of its own (which needs root).
#include "support/ftp_test_server.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace benchsupport {

// One server per host; false, with the reason on standard error, when one does not start.
bool StartFtpServers(const QStringList& hosts, std::vector<std::unique_ptr<testsupport::FtpTestServer>>& servers);

// How many of the files `names` of the local folder `localFolder` are in `serverFolder` (a folder on disk) with the
// same bytes.
int FilesArrived(const QString& serverFolder, const QString& localFolder, const QStringList& names);

} // namespace benchsupport
