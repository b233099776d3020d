#pragma once
// Signals that ask a program to end as its own quit does (SIGTERM at a logout or a shutdown, SIGINT, SIGHUP): the
// program finishes what it must (uploads in flight, a save) before it ends. The signal handler only writes the
// signal's number into a pipe of its own (async-signal-safe); the event loop reads it and calls `asked` there, never
// inside the handler.
//
// One object at a time; its destructor gives its signals back their default action.
#include <QSocketNotifier>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace platform {

class QuitSignals
{
public:
    QuitSignals(std::initializer_list<int> numbers, std::function<void(int signal)> asked);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Whether the handlers are in place (the pipe could be made).
    bool active() const { return m_notifier != nullptr; }

private:
    void readSignals();

    std::vector<int> m_signals;
    std::function<void(int)> m_asked;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace platform
