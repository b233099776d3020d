/*
 * Loads cores with spinning threads: the constructor hands out the allowed cores in turn, and the
 * threads poll one shared stop flag until the destructor sets it and joins them.
 */
#include "bench/support/busy_loops.h"

#include "bench/support/core_split.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>

namespace benchsupport {

BusyLoops::BusyLoops(int count)
{
    const std::vector<int> cores = AllowedCores();
    if (count <= 0 || cores.empty()) {
        m_description = QStringLiteral("no busy loops");
        return;
    }
    for (int i = 0; i < count; ++i) {
        // The modulo wraps round: 5 loops on cores 0-2 go to 0, 1, 2, 0, 1.
        const int core = cores[size_t(i) % cores.size()];
        m_threads.emplace_back([this, core] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
            while (!m_stop.load(std::memory_order_relaxed)) {
            }
        });
    }
    // With fewer loops than cores only the first `count` cores carry one, so only those are named.
    const std::vector<int> used(cores.begin(), cores.begin() + long(std::min(size_t(count), cores.size())));
    m_description =
        QStringLiteral("%1 busy loop%2 on cores %3").arg(count).arg(count == 1 ? "" : "s").arg(CoreListText(used));
}

BusyLoops::~BusyLoops()
{
    m_stop = true;
    for (std::thread& t : m_threads)
        t.join();
}

} // namespace benchsupport
