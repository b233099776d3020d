#include "support/fifo_watchdog.h"

#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

FifoWatchdog::FifoWatchdog(const QString& path, int deadlineMs) : m_path(path)
{
    const QByteArray native = QFile::encodeName(path);
    m_created = ::mkfifo(native.constData(), 0600) == 0;
    if (!m_created)
        return;
    m_thread = std::thread([this, native, deadlineMs] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_stop.wait_for(lock, std::chrono::milliseconds(deadlineMs), [this] { return m_stopping; }))
            return;
        // From the deadline on, every reader that waits is let go: the code under test may open the FIFO again.
        // A non-blocking open for writing succeeds only while a reader has the FIFO open (or waits in its open).
        do {
            const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_released = true;
                ::close(fd);
            }
        } while (!m_stop.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stopping; }));
    });
}

FifoWatchdog::~FifoWatchdog()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_stop.notify_all();
        m_thread.join();
    }
}

} // namespace testsupport
