#pragma once
// The session-limits benchmark's rows at real forking servers beyond one account (the rows account_row_list.h lists):
// a pass whose configurations publish to one server under two or three users, handed over one account's uploads
// after the other's or taking turns; a pass that starts while another client (control connections from the same
// address that log on, ftp_place_holder.h) holds every place of the server's limit, let go a few seconds later; a
// pass with a wrong password beside a good account. Each row: a number of passes, each through a queue of its own,
// with a few curl runs among them over the same files (its good account's), run L processes at a time, and busy loops
// on the clients' cores throughout (busy_loops.h). It gives the median and the worst pass beside curl's median (plus
// the time the server was held full, where it was), the passes within 1.5 times that, the uploads delivered, the
// uploads that failed, the failed log-ons the server's log shows per pass and the refused tries.
#include "bench/ftp/account_row_list.h"
#include "bench/ftp/forking_row_set.h"

#include <memory>

namespace sessionlimits {

class MultiAccountRows : public ForkingRowSet
{
public:
    // Fetches the servers when they are not unpacked yet, makes the account and starts every server the rows need.
    explicit MultiAccountRows(const AccountRowSettings& settings);
    ~MultiAccountRows() override;
    MultiAccountRows(const MultiAccountRows&) = delete;
    MultiAccountRows& operator=(const MultiAccountRows&) = delete;

    QString title() const override { return QStringLiteral("rows with several accounts"); }
    std::vector<qint64> serverPids() const override;
    // With the busy loops on the clients' cores.
    void run() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace sessionlimits
