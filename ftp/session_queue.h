#pragma once
// Starts full sessions a few at a time, so that a run of many uploads neither runs out of descriptors nor goes past
// a server's limit of connections per client (hosting servers commonly allow 2 to 10 and refuse the rest with 421):
// at most `perServer` sessions at once to one account (the same address, command port, user name and password; the
// address compared without regard to letter case) and at most `total` at once in all.
//
// A session handed over when there is room starts at once, inside Start, as if its launcher had been called
// directly. Otherwise it waits here (held, so it stays alive); waiting sessions start in the order they were handed
// over, each as soon as there is room for it, from the event loop. A session waiting for a full account never holds
// back one for another that has room. Its steps, its time-out (counted from its own start) and its result are those
// of a session started directly, but for these:
//
//  - One file at a time: an upload (StartPutFile) that writes a remote file that a session handed over earlier and
//    still running or waiting writes too (the same address without regard to letter case, port, user, server folder
//    once normalised, and file name) starts only after that one has ended.
//  - Each session's reports wait until it has logged on. A try that fails before its log-on completed (its connection
//    refused or closed, a 421, USER or PASS refused, no answer in time) may report nothing and start again later,
//    or fail and make other waiting sessions fail at once with its reason, without connecting; and the queue spaces
//    its starts to a server that refused some. ftp/session_queue_policy.h tells each such try its cause, and gives
//    each cause one action with what it protects: the server's limit, the address from a ban, the pass's pace, the
//    other accounts from a false failure.
//  - A session handed over with a gate (StartGate) is let through it only when its turn to start has come, each time
//    it is about to start: it starts only once the gate is open, holding what the gate gave it while it runs (the
//    lock of the remote file it writes), so that a long queue holds nothing for the sessions waiting in it. A shut
//    gate takes no place and uses no start: the session keeps its turn, and is asked again whenever its turn comes
//    (ahead of the sessions to its server handed over after it; the session that would start first at its server,
//    whenever a place there frees) and kGateRetry later at the latest; the others go on meanwhile. A session whose
//    gate sends it away leaves the queue without starting, and the gate answers for it.
//
// Every session handed over answers once: with the result of its last try, with the reason of another's that made it
// fail, or as its gate answers when it sent it away. Sessions still waiting when the queue goes away are dropped
// without an answer.
#include "ftp/session_queue_policy.h"

#include <QString>
#include <chrono>
#include <climits>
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
        bool refused = false; // it failed before its log-on completed
        queuepolicy::Cause cause = queuepolicy::Cause::OwnSessionsFill; // then, why
        // It took the only place free, which a session left less than 1 s before it started.
        bool intoFreedPlace = false;
        int othersRunning = 0;    // the queue's other sessions to its server running as it started
        bool heldForGap = false;  // its start waited for its server's gap after a session end
        int gapBeforeMs = 0;      // that gap
        int gapAfterMs = 0;       // its server's gap once this try ended (0: none)
        int limitAfter = INT_MAX; // its server's limit once this try ended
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
