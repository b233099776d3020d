#pragma once
// The session queue's policy for one server: when a waiting session may start, and what follows a try that the
// server refused before its log-on completed (connection refused or closed, a 421, USER or PASS refused). Each rule
// is stated once, here, with what it protects:
//  - the server's limit: a server takes so many sessions per client and refuses the others (421 as the connection
//    opens, or at USER), and some free a session's place only a little after it ended (its process still counted);
//  - the address: a hosting server bans an address that it keeps refusing, or whose log-ons keep failing, and a ban
//    stops every account of the user there;
//  - the pace: a run costs close to the server's own session time per upload divided by the sessions it allows.
// "Since the queue last held none to it" stands for one run or pass: what the queue learned of a server goes when it
// holds no session to that server any more, and the next run tries it afresh. The order among the sessions that may
// start (the refused one that starts first, a shut gate that lets the next one go) is the queue's walk, in
// ftp/session_queue.cpp.
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <climits>
#include <optional>
#include <set>

namespace ftp::queuepolicy {

using Clock = std::chrono::steady_clock;

// What the queue knows of one server (one address and port, whatever the user) while it holds sessions to it.
struct Server
{
    int running = 0;
    int sessions = 0;                // running and waiting
    int limit = INT_MAX;             // lowered to the sessions it was seen to take
    std::set<QString> loggedOnUsers; // users whose sessions logged on to it
    // The wait before a start after a try to it ended: none until it refused a start right after a session end.
    Clock::duration pause = Clock::duration::zero();
    int throughInARow = 0; // starts not refused since the pause last changed
    std::optional<Clock::time_point> lastEnd;
    quint64 first = 0; // a session refused when none ran, which starts before any other to it
    // How often every session to it ended refused before its log-on (its connection, or with a 421), none having
    // logged on to it; after the first time, one more session starts alone at `probeAt`.
    int unprovenRefusals = 0;
    Clock::time_point probeAt;

    bool loggedOn() const { return !loggedOnUsers.empty(); }
};

// What the queue knows of one account (a server and a user name).
struct Account
{
    QString user;
    int running = 0;
    int sessions = 0;     // running and waiting
    int waitingAgain = 0; // refused ones waiting to start again
};

// Why a waiting session does not start now.
enum class Hold {
    None,
    AccountFull, // nor any later session of its account
    ServerFull,  // nor any later session to its server
    Paused,      // nor any later session to its server, until `wakeAt`: the pause after a session end
    Probing,     // nor any later session to its server, until `wakeAt` or the one running has ended
    ThisOne,     // this one only: later sessions of its account may start
};

// Whether a waiting session of `account` to `server` may start now, by the server's and the account's rules (the
// queue adds its total, one writer per remote file and the session's gate). `again`: it was refused and waits to
// start again. A hold that ends at a known time sets `wakeAt` to the earliest such time.
Hold HoldOf(const Server& server, const Account& account, bool again, int perAccount, Clock::time_point now,
            std::optional<Clock::time_point>* wakeAt);

// Whether a start now is within a second of the end of a try to `server`.
bool NearEnd(const Server& server, Clock::time_point now);

// A try that failed before its log-on completed.
struct RefusedTry
{
    quint64 order = 0;
    bool atLogOn = false;       // at USER or PASS, not as the connection opened
    bool forGood = false;       // the server answered USER or PASS with a 5xx reply: it refused the log-on itself
    bool password = false;      // that reply answered PASS
    bool othersRun = false;     // other sessions to the server run now, or ran as it started
    bool othersAtStart = false; // other sessions to the server ran as it started
    bool nearEnd = false;       // it started within a second of the end of a try to its server
    bool atLimit = false;       // with as many running there as the server's lowered limit allows
};

// What a session has used of its starts.
struct Starts
{
    int used = 0;
    int logonRefusals = 0; // counted tries refused at USER or PASS
    int uncounted = 0;     // refused tries that used no start
};

enum class Outcome {
    StartsAgain,     // it waits, and starts again later
    Fails,           // it fails with its own result
    FailsItsAccount, // so, and the waiting sessions of its account fail at once with its reason
};

// Decides what follows `refused`, a try of a session of `account` to `server`, and updates what the queue knows of
// them; `starts` is the session's own count, and `usedStart` tells whether this try counted as one of its starts.
Outcome OnRefused(Server& server, const Account& account, const RefusedTry& refused, Starts& starts, bool* usedStart);

// Whether a session of `account` failing with its own result, refused at USER or PASS (`atLogOn`; with a 5xx reply:
// `forGood`), makes the waiting sessions of its account fail at once with its reason.
bool FailsItsAccount(const Server& server, const Account& account, bool atLogOn, bool forGood, const Starts& starts);

// A try to `server` got past its log-on.
void OnThrough(Server& server);

// Every session to `server` ended without one logging on, the last of them `refused` before its log-on (its connection
// refused or closed, a 421; not a log-on refused for good): the limit and the pause that no log-on bore out go. True
// when every session still waiting to that server fails at once with that last one's reason; otherwise those waiting
// to start again fail with their own results.
bool OnNoneLoggedOn(Server& server, bool refused, Clock::time_point now);

} // namespace ftp::queuepolicy
