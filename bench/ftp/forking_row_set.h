#pragma once
// A set of the session-limits benchmark's rows at forking servers that it starts itself (forking_server_rows.h,
// account_rows.h): made with its servers running, so that the benchmark can put every server on its own cores before
// any row runs, then run once.
#include <QString>
#include <vector>

namespace sessionlimits {

class ForkingRowSet
{
public:
    virtual ~ForkingRowSet() = default;

    // Whether the rows can run; otherwise why not.
    bool isReady() const { return m_skipReason.isEmpty(); }
    QString skipReason() const { return m_skipReason; }
    // What the set is, for the message when it cannot run ("rows at forking servers").
    virtual QString title() const = 0;
    virtual std::vector<qint64> serverPids() const = 0;
    // Runs every row and prints the table (once the clients are on their own cores).
    virtual void run() = 0;

protected:
    QString m_skipReason;
};

// The main processes of the servers of a map whose values are pointers to servers.
template <typename Servers> std::vector<qint64> PidsOf(const Servers& servers)
{
    std::vector<qint64> pids;
    for (const auto& entry : servers)
        pids.push_back(entry.second->pid());
    return pids;
}

} // namespace sessionlimits
