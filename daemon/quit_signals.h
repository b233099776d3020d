#pragma once
// SIGTERM (a logout, a shutdown) and SIGINT ask the daemon to quit as the soft quit does: no pass starts, uploads in
// flight are awaited, the dates are written. The signal handler only writes the signal's number into a pipe of its
// own (async-signal-safe); the event loop reads it and calls `asked` there, never inside the handler.
//
// One object at a time; its destructor gives both signals back their default action.
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace orrimo::daemon {

class QuitSignals
{
public:
    explicit QuitSignals(std::function<void(int signal)> asked);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Whether the handlers are in place (the pipe could be made).
    bool active() const { return m_notifier != nullptr; }

private:
    void readSignals();

    std::function<void(int)> m_asked;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace orrimo::daemon
