#include "platform/net/lingering_close.h"

#include "platform/net/socket_descriptor.h"

#include <atomic>
#include <unistd.h>

namespace platform::net {

namespace {
std::atomic<int> g_limitMs{60'000};
} // namespace

int LingeringCloseLimitMs()
{
    return g_limitMs.load();
}

void SetLingeringCloseLimitMs(int ms)
{
    g_limitMs.store(ms);
}

QPointer<LingeringClose> LingeringClose::Start(int fd, std::deque<QByteArray> queued, qsizetype offset)
{
    return new LingeringClose(fd, std::move(queued), offset);
}

LingeringClose::LingeringClose(int fd, std::deque<QByteArray> queued, qsizetype offset)
    : m_fd(fd), m_queued(std::move(queued)), m_offset(offset), m_notifier(QSocketNotifier::Write, this)
{
    m_notifier.setSocket(fd);
    connect(&m_notifier, &QSocketNotifier::activated, this, [this] { sendMore(); });
    m_notifier.setEnabled(true);
    m_giveUp.setSingleShot(true);
    connect(&m_giveUp, &QTimer::timeout, this, [this] { finish(false); });
    m_giveUp.start(LingeringCloseLimitMs());
}

LingeringClose::~LingeringClose()
{
    end(false); // destroyed before its end (the program is ending): nothing more goes
}

void LingeringClose::Abort()
{
    finish(false);
}

void LingeringClose::sendMore()
{
    while (!m_queued.empty()) {
        const qint64 sent = SendQueued(m_fd, m_queued, m_offset);
        if (sent < 0)
            return finish(false);
        if (sent == 0)
            return; // the system's buffer is full: wait for room
        m_offset += sent;
        while (!m_queued.empty() && m_offset >= m_queued.front().size()) {
            m_offset -= m_queued.front().size();
            m_queued.pop_front();
        }
    }
    finish(true);
}

void LingeringClose::finish(bool handedOver)
{
    if (m_finished)
        return;
    end(handedOver);
    deleteLater();
}

// Ends the connection: in order when every byte has gone to the system, else with a reset.
void LingeringClose::end(bool handedOver)
{
    if (m_finished)
        return;
    m_finished = true;
    m_notifier.setEnabled(false);
    m_giveUp.stop();
    if (handedOver)
        ::close(m_fd);
    else
        CloseWithReset(m_fd);
    m_queued.clear();
}

} // namespace platform::net
