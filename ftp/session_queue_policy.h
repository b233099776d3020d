#pragma once
// The session queue's policy for one server: when a waiting session may start, and what follows a try that the
// server refused before its log-on completed (its connection refused or closed, a 421, USER or PASS refused, or no
// answer within the time-out). A refused try is told its cause once (CauseOf), from what held when it started (what
// it recorded then: the run's sessions running there, the place it took and how long it waited for it), the reply
// it got and, for a refusal at USER or PASS, what ran there while it was on its way; and each cause has one action:
//
//  - OwnSessionsFill: our own sessions fill the server. It protects the server's limit: the limit for the run becomes
//    the sessions that ran there beside the try, and the try starts again, before later ones, when a place frees.
//    Where the reply says the user's own limit is reached, the limit is that account's at that server, and the
//    server's limit and the other accounts' pace stay as they were.
//  - PlaceFreedLate: the try took the place of a session that had just ended, which the server had not counted out
//    yet (a forking server does so a millisecond or so after the close). It protects the pass's pace: the gap
//    between a session's end and the start that takes its place doubles, and the try starts again after it; starts
//    that go through shorten it again. The limit stays.
//  - LogOnRefused: the server refused the account's log-on itself. It protects the address from a ban and the other
//    accounts from a false failure: the try fails with the reply, and the waiting sessions of its account only fail
//    at once with it, without connecting; a limit that an earlier refusal of the same session set goes.
//  - ServerRefuses: the server refuses with none of the run's sessions there. It protects the address from a ban and
//    gives the wait an end: one session tries again alone, 1, 2, 4 ... s later, the others waiting without
//    connecting, until the time-out has passed since the first refusal; then all fail at once with its reason.
//
// A 5xx answer to USER or PASS is read by its words first (SaysOf), since no moment tells a server's limit from a
// refused log-on:
//  - words that say the server or the client's address is full ("530 Sorry, the maximum number of clients (1) from
//    your host are already connected.", "too many", "try again" ...) are the server's limit, read as a 421 at the
//    greeting would be: never a refused log-on, whoever fills the server;
//  - such words that name the user ("... (1) for this user are already connected.") are that account's limit, while
//    it has sessions of its own running there (with none, they are read as the server's limit);
//  - words that say the log-on was refused ("530 Login incorrect.", "530 Login authentication failed",
//    "530 Permission denied.") are the log-on refused at once, whatever runs beside it: one failed log-on per account
//    and run;
//  - other words are the server's limit once per session when other sessions of the run ran there while the try was
//    on its way (a server counts its clients at USER or PASS), else the log-on refused.
//
// An account is a server (address and port), a user name and a password. An end, here, is that of a session that
// ended with its work done (its last reply read, or its QUIT answered); a session cut by a reset, a close or a
// time-out is none. "The run" is one run or pass: what the queue learned of a server goes when it holds no session
// to it.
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
    int sessions = 0;     // running and waiting
    int mostRunning = 0;  // the most sessions that ran there at once in the run
    int loggedOn = 0;     // running sessions that have logged on
    int mostLoggedOn = 0; // the most of those at once in the run: the limit a place freed late must have been taken at
    int limit = INT_MAX;  // the sessions it was seen to take: the lowest of the two below
    int firmLimit = INT_MAX;
    // Limits that a refusal at USER or PASS of an account not logged on there set, one per session, which go again
    // when that session's log-on turns out refused.
    std::multiset<int> logOnLimits;
    std::set<QString> loggedOnAccounts;
    std::optional<Clock::time_point> lastLogOn;
    // The wait between a session's end and the start that takes its place; none until such a start was refused.
    Clock::duration gap = Clock::duration::zero();
    int throughInARow = 0; // starts not refused since the gap last changed
    int lateRefusals = 0;  // starts refused into a place freed late, in the run
    int halveAfter = 8;    // starts in a row not refused that halve the gap: 8, doubled by each further such refusal
    // Places left less than a second ago, oldest first, which no start took yet: never more than the server has by
    // its limit (nor than the sessions that ever ran there at once); of these, as many as the server has free by its
    // limit, the newest, are the places a start may take.
    std::deque<Clock::time_point> freedPlaces;
    std::optional<Clock::time_point> lastEnd;
    std::optional<Clock::time_point> lastCut; // when one of the run's sessions there was last cut
    // The latest of the refusals that lowered the limit one after another (each less than a second after the one
    // before), and the limit before the first of them; none once a session started after them logged on.
    struct Fill
    {
        Clock::time_point at;
        int firmLimitBefore = INT_MAX;
    };
    std::optional<Fill> lastFill;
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
    QString key;         // server, user and password, as one text
    int limit = INT_MAX; // the sessions the server takes of this user at once, once it said so
    int running = 0;
    int loggedOn = 0;     // running sessions that have logged on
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

// What a try records as it starts: what held then, by which its refusal is judged.
struct TryStart
{
    Clock::time_point at;
    int othersRunning = 0; // the run's other sessions running there, those started just before it included
    // The most of the run's other sessions that ran there at once from its start until its refusal, those started
    // while it was on its way included, and the most of its account's that were logged on there at once meanwhile
    // (BesideOnItsWay).
    int mostBeside = 0;
    int mostOwnLoggedOn = 0;
    // The place it took: one left less than a second before, when the limit learned was reached without it (every
    // place free by the limit was one just left); then, how long after that place was left it started.
    bool intoPlaceJustLeft = false;
    Clock::duration waited = Clock::duration::zero();
    bool endedJustBefore = false; // one of the run's sessions there ended less than a second before
    bool cutJustBefore = false;   // one was cut less than a second before
};

// A session of `account` starts at `server` now: takes its place and tells what held.
TryStart StartTry(Server& server, const Account& account, Clock::time_point now);
// A try of `account` to `server` that has not logged on yet notes the sessions there beside it, after each start or
// log-on there.
void BesideOnItsWay(const Server& server, const Account& account, TryStart& start);

// What the words of a 5xx answer to USER or PASS say.
enum class Says {
    Nothing,      // neither of the below
    ServerFull,   // the server, or the client's address, has no room
    UserFull,     // the user has as many sessions as the server takes of it
    LogOnRefused, // the log-on itself was refused
};
Says SaysOf(const QString& reply);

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
    Says says = Says::Nothing; // of a 5xx answer to USER or PASS
    TryStart start;
    // What earlier tries of the same session made of a 5xx answer to USER or PASS in words that said nothing: taken
    // for the limit, for a place freed late.
    bool logOnRefusalTakenForLimit = false;
    bool logOnRefusalTakenForLateCount = false;
    // ... and of words that name the user: taken for the account's own sessions.
    bool userFullTakenForOwnSessions = false;
    Clock::duration timeout = std::chrono::seconds(30); // its configuration's time-out
};

enum class Cause { OwnSessionsFill, PlaceFreedLate, LogOnRefused, ServerRefuses };

Cause CauseOf(const Server& server, const Account& account, const RefusedTry& refused);
// A 5xx answer to USER or PASS.
bool RefusedAtLogOn(const RefusedTry& refused);

// The actions, one per cause; the queue applies them to the sessions.
// Returns the limit that the refusal set when it was a refusal at USER or PASS of an account not logged on there,
// in words that said neither, which the session keeps in case its log-on turns out refused (LogOnLimitWithdrawn).
std::optional<int> OnOwnSessionsFill(Server& server, Account& account, const RefusedTry& refused,
                                     Clock::time_point now);
void OnPlaceFreedLate(Server& server, const RefusedTry& refused, Clock::time_point now);
// A limit that a session's refusal at USER or PASS set (OnOwnSessionsFill) goes: its log-on was refused, not a place.
void LogOnLimitWithdrawn(Server& server, int limit);
enum class Waiting { Goes, Ended, EndedForThisOne };
// Goes: the try waits to start again. Ended: the waiting ends in failure now, for the try and every session waiting
// to the server. EndedForThisOne: the try fails alone (it timed out while another logged on there).
Waiting OnServerRefuses(Server& server, const RefusedTry& refused, Clock::time_point now);

// A session of `account` that started as `start` says logged on to `server`.
void OnLoggedOn(Server& server, Account& account, const TryStart& start, Clock::time_point now);
// A running session of `account` to `server` stops running (`loggedOn`: it had logged on).
void OnStopped(Server& server, Account& account, bool loggedOn);
// A session to `server` ended with its work done.
void OnEnd(Server& server, Clock::time_point now);
// A session to `server` was cut (a reset, a close, a time-out): the server may have gone, so the places its sessions
// left before are no longer known to be just left, and a refusal around it is the server going: the limit that
// refusals just before it set goes back to what it was.
void OnCut(Server& server, Clock::time_point now);

} // namespace ftp::queuepolicy
