#pragma once
// Starts full sessions a few at a time, so that a run of many uploads neither runs out of descriptors nor goes past
// a server's limit of connections per client (hosting servers commonly allow 5 to 10 and refuse the rest with 421):
// at most `perServer` sessions at once to one server (the same address, command port and user name; the address
// compared without regard to letter case) and at most `total` at once in all.
//
// A session handed over when there is room starts at once, inside Start, as if its launcher had been called
// directly. Otherwise it waits here (held, so it stays alive); waiting sessions start in the order they were handed
// over, each as soon as a running session has ended and there is room for it, from the event loop. A session
// waiting for a full server never holds back one for another server that has room. Nothing else about a session
// changes: its steps, its time-out (counted from its own start) and its result are those of a session started
// directly.
#include <QString>
#include <memory>

class FTPSessionClass;

namespace ftp {

class SessionQueue
{
public:
    static constexpr int kPerServer = 4;
    static constexpr int kTotal = 64;
    // A full-session launcher, such as &FTPSessionClass::StartPutFile.
    using Launcher = void (FTPSessionClass::*)();

    explicit SessionQueue(int perServer = kPerServer, int total = kTotal);
    // Sessions still waiting are dropped without starting; running ones go on.
    ~SessionQueue();
    SessionQueue(const SessionQueue&) = delete;
    SessionQueue& operator=(const SessionQueue&) = delete;

    // Runs `launch` on `session` now, or once there is room.
    void Start(std::shared_ptr<FTPSessionClass> session, Launcher launch);

    int Running() const;
    int Waiting() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace ftp
