#pragma once
// Load on the clients' cores for the life of the object: threads that do nothing but spin, each pinned to one of the
// cores the calling thread may use (after SeparateServerCores, core_split.h: the clients' cores, where the session
// queue and the peers run), one core after the other, so that `count` loops on n cores put count / n, rounded up or
// down, on each. They are threads of this process, so none outlives it however it ends.
#include <QString>
#include <atomic>
#include <thread>
#include <vector>

namespace benchsupport {

class BusyLoops
{
public:
    // `count` 0 or less: none.
    explicit BusyLoops(int count);
    ~BusyLoops();
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    int count() const { return int(m_threads.size()); }
    // "8 busy loops on cores 0-12" ("no busy loops").
    QString description() const { return m_description; }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
    QString m_description;
};

} // namespace benchsupport
