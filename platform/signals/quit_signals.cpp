/*
 * Turns signals into calls made from the event loop: the handler writes the signal's number as one
 * byte into a pipe, a notifier on the read end wakes readSignals, and that calls `m_asked` once
 * per byte. The handler reaches the pipe through a global, which is set before the handlers go in
 * and cleared after they are taken out.
 */
#include "platform/signals/quit_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

volatile sig_atomic_t g_writeEnd = -1;

void onSignal(int signal)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (g_writeEnd >= 0) {
        const ssize_t written = ::write(g_writeEnd, &number, 1);
        (void)written; // a full pipe already holds a request
    }
    errno = saved;
}

void setHandler(int signal, void (*handler)(int))
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

QuitSignals::QuitSignals(std::initializer_list<int> numbers, std::function<void(int signal)> asked)
    : m_signals(numbers), m_asked(std::move(asked))
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    g_writeEnd = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readSignals(); });
    for (const int signal : m_signals)
        setHandler(signal, onSignal);
}

QuitSignals::~QuitSignals()
{
    // Default actions come back before the pipe closes, so that onSignal cannot write to a closed
    // descriptor.
    if (m_notifier)
        for (const int signal : m_signals)
            setHandler(signal, SIG_DFL);
    g_writeEnd = -1;
    m_notifier.reset();
    for (const int fd : m_pipe)
        if (fd >= 0)
            ::close(fd);
}

void QuitSignals::readSignals()
{
    unsigned char numbers[64];
    for (;;) {
        const ssize_t n = ::read(m_pipe[0], numbers, sizeof numbers);
        // The read end is non-blocking: an empty pipe gives -1, which ends the loop.
        if (n <= 0)
            return;
        for (ssize_t k = 0; k < n; ++k)
            if (m_asked)
                m_asked(numbers[k]);
    }
}

} // namespace platform
