/*
 * Each read arrives as a permission event and gets its answer here: a socket notifier calls
 * answerWaitingReads() from the event loop, which lets the read through at once or keeps its
 * descriptor in m_held until release(). While the event loop does not run, new reads get no answer
 * and their readers stay blocked.
 */
#include "support/held_reads.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/fanotify.h>
#include <unistd.h>

namespace testsupport {

HeldReads::HeldReads(const QString& folder, std::function<bool()> holdWhen) : m_holdWhen(std::move(holdWhen))
{
    // FAN_CLASS_CONTENT allows permission events; FAN_NONBLOCK lets the drain loop end with EAGAIN
    // instead of blocking the event loop.
    const int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC | O_LARGEFILE);
    if (fd < 0) {
        m_error = QStringLiteral("fanotify_init: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    if (::fanotify_mark(fd, FAN_MARK_ADD, FAN_ACCESS_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                        QFile::encodeName(folder).constData()) != 0) {
        m_error = QStringLiteral("fanotify_mark on ") + folder + QStringLiteral(": ") +
                  QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { answerWaitingReads(); });
}

HeldReads::~HeldReads()
{
    // The held reads are answered while m_fd is still open, and the notifier goes before the
    // descriptor it watches.
    release();
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void HeldReads::release()
{
    m_released = true;
    for (const int eventFd : m_held)
        letThrough(eventFd);
    m_held.clear();
}

void HeldReads::answerWaitingReads()
{
    alignas(fanotify_event_metadata) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            return; // EAGAIN: every waiting read has its answer, or is held
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (event->fd < 0)
                continue; // the queue overflowed: nothing to answer
            // Once one read is held, holding() decides and holdWhen is not asked again.
            if (!m_released && (holding() || m_holdWhen()))
                m_held.push_back(event->fd);
            else
                letThrough(event->fd);
        }
    }
}

void HeldReads::letThrough(int eventFd)
{
    // The kernel matches an answer to its read by the event's descriptor, so that is closed only
    // after the write.
    fanotify_response response{};
    response.fd = eventFd;
    response.response = FAN_ALLOW;
    [[maybe_unused]] const ssize_t written = ::write(m_fd, &response, sizeof response);
    ::close(eventFd);
}

} // namespace testsupport
