#pragma once
// Keeps the loopback servers and the clients on separate cores. When a client shares a core with the server it
// talks to, its times depend on the scheduler's turns: curl 7.88, for one, then stalls for a whole second on many
// passive data connections, so that the ratios against it mostly measured that race.
#include <QString>
#include <vector>

namespace benchsupport {

// Pins the processes `serverPids` to the last `serverCores` of the cores this process may use, and every thread of
// this process (and so every client it starts afterwards, which inherits it) to the others. Returns what it did
// ("servers on cores 6-7, clients on cores 0-5") or why it could not (fewer than two cores).
QString SeparateServerCores(const std::vector<qint64>& serverPids, int serverCores = 2);

// The cores the calling thread may use, in order (empty when they are unknown).
std::vector<int> AllowedCores();
// Cores as the reports give them: "0-5", "0,2,4", "none".
QString CoreListText(const std::vector<int>& cores);

} // namespace benchsupport
