#pragma once
// A FIFO for tests of code that must never wait on one. An ordinary open for reading of a FIFO waits until a writer
// comes, which here is never: from the deadline on, whenever something waits on the FIFO the watchdog opens it for
// writing and closes it again, so that the reader gets an end of file and the test goes on to fail (it checks
// releasedAReader()) instead of hanging the suite. The reader may be this process or a child it forked.
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

class FifoWatchdog
{
public:
    // Makes the FIFO at `path` (mode 0600) and starts watching it.
    explicit FifoWatchdog(const QString& path, int deadlineMs = 5000);
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    bool created() const { return m_created; }
    // Whether a reader was found waiting at the deadline (and let go).
    bool releasedAReader() const { return m_released; }

private:
    QString m_path;
    bool m_created = false;
    std::atomic<bool> m_released{false};
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace testsupport
