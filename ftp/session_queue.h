#pragma once
// Starts full sessions a few at a time, so that a run of many uploads neither runs out of descriptors nor goes past
// a server's limit of connections per client (hosting servers commonly allow 2 to 10 and refuse the rest with 421):
// at most `perServer` sessions at once to one account (the same address, command port and user name; the address
// compared without regard to letter case) and at most `total` at once in all.
//
// A session handed over when there is room starts at once, inside Start, as if its launcher had been called
// directly. Otherwise it waits here (held, so it stays alive); waiting sessions start in the order they were handed
// over, each as soon as a running session has ended and there is room for it, from the event loop. A session
// waiting for a full account never holds back one for another that has room. Its steps, its time-out (counted from
// its own start) and its result are those of a session started directly, but for these:
//
//  - One file at a time: an upload (StartPutFile) that writes a remote file that a session handed over earlier and
//    still running or waiting writes too (the same address without regard to letter case, port, user, server folder
//    once normalised, and file name) starts only after that one has ended.
//  - A server that allows fewer sessions than this: each session's reports wait until it has logged on. A session
//    that fails before its log-on completed (connection refused or closed, a 421 greeting, USER or PASS refused)
//    while other sessions to its server (the same address and port, whatever the user) still run, or ran as it
//    started, reports nothing: the server's limit drops to the number still running (at least 1) and the session
//    waits again. Once a session to that server has logged on, it starts again when there is room; when all of them
//    have ended without logging on, it fails with its own result. A session uses at most kStarts starts (a start
//    refused for a place not yet free uses none, see below); its last try reports as usual.
//  - A server that frees a session's place only a little after the session has ended (its process still counted):
//    a session refused that way when none to its server runs, but one to it has logged on since the queue last held
//    none to it (for a refusal at USER or PASS: one of the same user), waits too, its server's limit stays at 1 while
//    the queue holds sessions to it, and it starts first. Once the server refused a start made within 1 s of a
//    session end to it (a start the queue took as within its limit), the next start after a session end to it waits:
//    0.25 s at first, twice as long after each such refusal up to 1 s, half as long (never below 0.25 s) after 8
//    starts in a row went through, for as long as the queue holds sessions to that server. A server that refuses no
//    such start gets no pause. Such a refusal while the server's lowered limit is reached uses none of the session's
//    starts and leaves the limit as it is, twice at most for one session; after that every refusal counts.
//  - A session refused at USER or PASS on each of its starts makes the other waiting sessions of its account fail at
//    once, with its reason (servers ban an address that fails to log on again and again). So does one whose log-on
//    the server refused for good (a 5xx reply to USER or PASS) when no other session of its account ran or had
//    logged on to that server since the queue last held none to it: the account's other sessions never connect. A
//    refused password (a 5xx reply to PASS) of such an account ends its session so, whatever other sessions to its
//    server run: servers answer their limit when the connection opens, or at USER.
//  - A session handed over with a gate (StartGate) is let through it only when its turn to start has come, each time
//    it is about to start: it starts only once the gate is open, holding what the gate gave it while it runs (the
//    lock of the remote file it writes), so that a long queue holds nothing for the sessions waiting in it. A shut
//    gate takes no place and uses no start: the session keeps its turn, and is asked again whenever its turn comes
//    (ahead of the sessions to its server handed over after it) and kGateRetry later at the latest; the others go
//    on meanwhile. A session whose gate sends it away leaves the queue without starting, and the gate answers for it.
//
// Every session handed over answers once: with the result of its last try, or as its gate answers when it sent it
// away. Sessions still waiting when the queue goes away are dropped without an answer.
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class FTPSessionClass;

namespace ftp {

// Decides, each time a session's turn to start has come and before it takes a place, whether it starts.
struct StartGate
{
    enum class Answer {
        Open,  // it starts now, holding `held` while it runs
        Shut,  // not now: it is asked again when its turn comes again, and kGateRetry later at the latest
        Leave, // never: it leaves the queue without starting, and Left answers for it
    };
    struct Verdict
    {
        Answer answer = Answer::Open;
        std::shared_ptr<void> held; // let go when the session ends, or waits to start again
    };
    std::function<Verdict(FTPSessionClass&)> Try;
    // Called once the queue is in order again (a receiver may hand over further sessions).
    std::function<void(FTPSessionClass&)> Left;

    explicit operator bool() const { return bool(Try); }
};

// The remote file `name` that an upload by `session` writes, as one text: the server (without regard to letter case),
// the command port, the user, the server folder (normalised) and the file name.
QString RemoteFileKey(const FTPSessionClass& session, const QString& name);

class SessionQueue
{
public:
    static constexpr int kPerServer = 4;
    static constexpr int kTotal = 64;
    static constexpr int kStarts = 3;
    static constexpr std::chrono::milliseconds kGateRetry{250};
    // A full-session launcher, such as &FTPSessionClass::StartPutFile.
    using Launcher = void (FTPSessionClass::*)();

    explicit SessionQueue(int perServer = kPerServer, int total = kTotal);
    // Sessions still waiting are dropped without starting; running ones go on.
    ~SessionQueue();
    SessionQueue(const SessionQueue&) = delete;
    SessionQueue& operator=(const SessionQueue&) = delete;

    // Runs `launch` on `session` now, or once there is room (and `gate`, when given, is open).
    void Start(std::shared_ptr<FTPSessionClass> session, Launcher launch, StartGate gate = {});

    // Drops every session not started yet, and those waiting to start again, without an answer; returns them in the
    // order they were handed over. Running sessions go on.
    std::vector<std::shared_ptr<FTPSessionClass>> DropWaiting();

    // What the queue made of one try of a session, as the try ends.
    struct TryRecord
    {
        const FTPSessionClass* session = nullptr;
        bool heldForPause = false; // its start waited for its server's pause after a session end
        int pauseBeforeMs = 0;     // that pause
        bool nearEnd = false;      // it started within 1 s of the end of a try to its server
        bool refused = false;      // it failed before its log-on completed
        bool usedStart = true;     // it counts as one of the session's kStarts
        int pauseAfterMs = 0;      // its server's pause after a session end, once this try ended (0: none)
    };
    using TryObserver = std::function<void(const TryRecord&)>;
    // Called as each try ends, before the session answers (for tests of the queue's decisions).
    void SetTryObserver(TryObserver observer);

    int Running() const;
    // Sessions not started yet, and those waiting to start again.
    int Waiting() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace ftp
