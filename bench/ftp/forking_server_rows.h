#pragma once
// The session-limits benchmark's rows at real forking servers: Debian's vsftpd (max_per_ip), pure-ftpd (-C) and
// proftpd (MaxClientsPerHost, answered at PASS), fetched and unpacked by bench/support/fetch_ftp_servers.sh, run on
// loopback with a limit of 1, 2 and 3 sessions per client and a password they check themselves
// (forking_ftp_server.h). At each server and limit L, the uploads of a pass (50 KiB calendars published by two
// configurations to two folders of the same account, each upload a whole session started through one
// ftp::SessionQueue, as the pass starts them) and curl run L processes at a time, one process per file, over the
// same files, alternating ours and curl, a number of runs each (more at L = 1, where a slow pass is likeliest). Each
// row gives the median and the worst pass beside curl's median, how many passes were within 1.5 times that median,
// the uploads that arrived with their bytes on each side, and the server's own pace (uploads × one session alone ÷ L,
// the session measured at a server of the same kind without a limit). Every run goes into a new server folder; a
// run whose uploads did not all arrive is counted with its time (until every upload answered) and its deliveries.
#include "bench/ftp/forking_row_set.h"

#include <memory>

namespace sessionlimits {

class ForkingServerRows : public ForkingRowSet
{
public:
    // Fetches the servers when they are not unpacked yet, makes the account and starts every server (so that the
    // benchmark can put them on their own cores before any row runs).
    ForkingServerRows(int uploads, int runsAtOne, int runsAtMore);
    ~ForkingServerRows() override;
    ForkingServerRows(const ForkingServerRows&) = delete;
    ForkingServerRows& operator=(const ForkingServerRows&) = delete;

    QString title() const override { return QStringLiteral("rows at forking servers"); }
    std::vector<qint64> serverPids() const override;
    void run() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace sessionlimits
