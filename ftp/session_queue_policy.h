#pragma once
// The session queue's policy for one server: when a waiting session may start, and what follows a try that the
// server refused before its log-on completed (its connection refused or closed, a 421, USER or PASS refused, or no
// answer within the time-out). A refused try is told its cause once (CauseOf), from what the queue knows of the
// server and of the try's account, and each cause has one action:
//
//  - OwnSessionsFill: our own sessions fill the server. It protects the server's limit: the limit for the run becomes
//    the sessions running there, and the try starts again, before later ones, when a place frees.
//  - PlaceFreedLate: the try took the place of a session that had just ended, which the server had not counted out
//    yet (a forking server does so a millisecond or so after the close). It protects the pass's pace: the gap
//    between a session's end and the start that takes its place doubles, and the try starts again after it; starts
//    that go through shorten it again. The limit stays.
//  - LogOnRefused: the server refused the account's log-on itself. It protects the address from a ban and the other
//    accounts from a false failure: the try fails with the reply, and the waiting sessions of its account only fail
//    at once with it, without connecting.
//  - ServerRefuses: the server refuses with none of the run's sessions there. It protects the address from a ban and
//    gives the wait an end: one session tries again alone, 1, 2, 4 ... s later, the others waiting without
//    connecting, until the time-out has passed since the first refusal; then all fail at once with its reason.
//
// An account is a server (address and port), a user name and a password. An end, here, is that of a session that
// ended with its work done (or its log-on refused) and closed by us; a session cut by a reset, a close or a time-out
// is none. "The run" is one run or pass: what the queue learned of a server goes when it holds no session to it.
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <climits>
#include <deque>
#include <optional>
#include <set>

namespace ftp::queuepolicy {

using Clock = std::chrono::steady_clock;

// What the queue knows of one server (one address and port, whatever the account) while it holds sessions to it.
struct Server
{
    int running = 0;
    int sessions = 0;    // running and waiting
    int limit = INT_MAX; // lowered to the sessions it was seen to take
    std::set<QString> loggedOnAccounts;
    // The wait between a session's end and the start that takes its place; none until such a start was refused.
    Clock::duration gap = Clock::duration::zero();
    int throughInARow = 0;    // starts not refused since the gap last changed
    int lateRefusals = 0;     // starts refused into a place freed late, in the run
    int halveAfter = 8;       // starts in a row not refused that halve the gap: 8, doubled by each further such refusal
    std::deque<Clock::time_point> freedPlaces; // ends less than a second ago whose places no start took yet
    std::optional<Clock::time_point> lastEnd;
    // While the server refuses with none of the run's sessions there: when the next try alone may start, the wait
    // after it, and when the waiting ends in failure.
    struct Retry
    {
        Clock::time_point next;
        Clock::duration wait;
        Clock::time_point deadline;
    };
    std::optional<Retry> retry;
};

// What the queue knows of one account at one server.
struct Account
{
    QString key; // server, user and password, as one text
    int running = 0;
    int sessions = 0;     // running and waiting
    int waitingAgain = 0; // refused ones waiting to start again
};

bool HasLoggedOn(const Server& server, const Account& account);

// Why a waiting session does not start now.
enum class Hold {
    None,
    AccountFull, // nor any later session of its account
    ServerFull,  // nor any later session to its server
    Gap,         // nor any later session to its server, until `wakeAt`: the place it would take was just left
    Retrying,    // nor any later session to its server, until `wakeAt` or the try running there has ended
    ThisOne,     // this one only: later sessions of its account may start
};

// Whether a waiting session of `account` to `server` may start now, by the server's and the account's rules (the
// queue adds its total, one writer per remote file and the session's gate). `again`: it was refused and waits to
// start again. A hold that ends at a known time sets `wakeAt` to the earliest such time.
Hold HoldOf(const Server& server, const Account& account, bool again, int perAccount, Clock::time_point now,
            std::optional<Clock::time_point>* wakeAt);

// Forgets places freed a second or more before `now`.
void ForgetOldPlaces(Server& server, Clock::time_point now);

// A session starts at `server` now: the place just left that it takes (the end that freed it), if any.
std::optional<Clock::time_point> TakePlace(Server& server);

// How a try failed before its log-on completed.
enum class Refusal {
    Unreachable,     // no server took its connection (refused, or the host not reached)
    TurnedAway,      // its connection closed, or a 421 (or another reply that is not a 5xx) to it
    UserRefused,     // a 5xx answer to USER
    PasswordRefused, // a 5xx answer to PASS
    TimedOut,        // no answer within its time-out
};

struct RefusedTry
{
    Refusal refusal = Refusal::TurnedAway;
    std::optional<Clock::time_point> placeTaken; // the end whose place it took as it started
    bool userRefusalTaken = false;               // a 5xx to USER of this session was taken for the limit before
    Clock::time_point startedAt;
    Clock::duration timeout = std::chrono::seconds(30); // its configuration's time-out
};

enum class Cause { OwnSessionsFill, PlaceFreedLate, LogOnRefused, ServerRefuses };

Cause CauseOf(const Server& server, const Account& account, const RefusedTry& refused);
// Whether a try started less than a second after the end whose place it took (or, with none of ours running, after
// the last end there): refused, it was refused into a place just left.
bool IntoPlaceJustLeft(const Server& server, const RefusedTry& refused);

// The actions, one per cause; the queue applies them to the sessions.
void OnOwnSessionsFill(Server& server);
void OnPlaceFreedLate(Server& server, Clock::time_point now);
// True when the waiting ends in failure now: the try and every session waiting to the server fail with its reason.
bool OnServerRefuses(Server& server, const RefusedTry& refused, Clock::time_point now);

// A session of `account` logged on to `server`.
void OnLoggedOn(Server& server, const Account& account);
// A session to `server` ended with its work done, or with its log-on refused, and closed by us.
void OnEnd(Server& server, Clock::time_point now);
// A session to `server` was cut (a reset, a close, a time-out): the server may have gone, so the places its sessions
// left before are no longer known to be just left.
void OnCut(Server& server);

} // namespace ftp::queuepolicy
