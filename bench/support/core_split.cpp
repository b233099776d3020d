/*
 * Divides the cores the calling thread may use between the server processes and this process.
 * SeparateServerCores takes the servers' share from the end of the list and pins both sides with
 * affinity masks. As this narrows the process's own mask, a later AllowedCores call sees just the
 * clients' cores.
 */
#include "bench/support/core_split.h"

#include <QDir>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace benchsupport {

namespace {

cpu_set_t setOf(const std::vector<int>& cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores)
        CPU_SET(c, &set);
    return set;
}

} // namespace

std::vector<int> AllowedCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed))
            cores.push_back(c);
    return cores;
}

QString CoreListText(const std::vector<int>& cores)
{
    if (cores.empty())
        return QStringLiteral("none");
    // Needs ascending cores without duplicates: 0 to 5 gives 5 - 0 == 6 - 1, while 0,2,4 gives 4
    // against 2 and is listed one by one.
    const bool contiguous = cores.back() - cores.front() == int(cores.size()) - 1;
    if (contiguous && cores.size() > 1)
        return QStringLiteral("%1-%2").arg(cores.front()).arg(cores.back());
    QStringList parts;
    for (int c : cores)
        parts << QString::number(c);
    return parts.join(QLatin1Char(','));
}

QString SeparateServerCores(const std::vector<qint64>& serverPids, int serverCores)
{
    const std::vector<int> cores = AllowedCores();
    if (cores.empty())
        return QStringLiteral("servers and clients share the cores (the allowed cores are unknown)");
    if (cores.size() < 2)
        return QStringLiteral("servers and clients share the one core");
    // The servers get at least one core and at most half of them: with the default of 2, eight
    // cores give 2 and three give 1.
    const size_t forServers = size_t(qBound(1, serverCores, int(cores.size()) / 2));
    const std::vector<int> servers(cores.end() - long(forServers), cores.end());
    const std::vector<int> clients(cores.begin(), cores.end() - long(forServers));
    const cpu_set_t serverSet = setOf(servers);
    const cpu_set_t clientSet = setOf(clients);
    // Affinity belongs to a thread, so this sets the one whose id is the pid; the children it
    // forks later inherit the mask.
    for (qint64 pid : serverPids)
        sched_setaffinity(pid_t(pid), sizeof(serverSet), &serverSet);
    // Every thread of this process; threads and processes started later inherit it.
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sched_setaffinity(pid_t(tid.toInt()), sizeof(clientSet), &clientSet);
    return QStringLiteral("servers on cores %1, clients on cores %2").arg(CoreListText(servers), CoreListText(clients));
}

} // namespace benchsupport
