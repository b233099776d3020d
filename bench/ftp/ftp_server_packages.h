#pragma once
// The forking servers' packages for the session-limits benchmark: fetched and unpacked into the build tree by
// bench/support/fetch_ftp_servers.sh the first time (it does nothing once they are there).
#include <QString>

namespace sessionlimits {

// The unpacked tree (the script's "root" folder), once per process; empty with the reason in `error` when the
// script failed.
QString FtpServerPackages(QString* error);

} // namespace sessionlimits
