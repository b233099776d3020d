#include "ftp/session_queue_policy.h"

#include "ftp/session_queue.h"

#include <algorithm>

namespace ftp::queuepolicy {

namespace {

using std::chrono::milliseconds;

// A start within kNearEnd of a try's end to its server, refused, shows that the server frees a place only a little
// after the session ended.
constexpr Clock::duration kNearEnd = milliseconds(1000);
// The pause after a session end: kFirstPause after the first such refusal (and after one that meets a pause shorter
// than half of it), twice as long after each further one up to kLongestPause, half as long after kThroughToShorten
// starts in a row went through, and none once it would be shorter than kShortestPause.
constexpr Clock::duration kFirstPause = milliseconds(250);
constexpr Clock::duration kLongestPause = milliseconds(1000);
constexpr Clock::duration kShortestPause = milliseconds(1000) / 16;
constexpr int kThroughToShorten = 8;
// How often such a refusal, while the server's lowered limit is reached, may leave a session's starts untouched.
constexpr int kUncountedRefusals = 2;
// After every session to a server was refused with none logged on, the one more that is tried waits this long.
constexpr Clock::duration kProbeDelay = milliseconds(1000);
// The refusals with none logged on after which every waiting session to the server fails without connecting.
constexpr int kUnprovenRefusals = 2;

bool hasLoggedOn(const Server& server, const Account& account)
{
    return server.loggedOnUsers.count(account.user) > 0;
}

void wakeAt(Clock::time_point at, std::optional<Clock::time_point>* wake)
{
    *wake = std::min(wake->value_or(at), at);
}

// The server refused a start right after a session end: the next start after an end waits longer.
void lengthenPause(Server& server)
{
    server.pause = server.pause < kFirstPause / 2 ? kFirstPause : std::min(server.pause * 2, kLongestPause);
    server.throughInARow = 0;
}

} // namespace

Hold HoldOf(const Server& server, const Account& account, bool again, int perAccount, Clock::time_point now,
            std::optional<Clock::time_point>* wake)
{
    const bool accountLoggedOn = hasLoggedOn(server, account);
    // The server's limit, as far as the queue bounds it itself: perAccount sessions of one account at once. The
    // address: until a session of the account has logged on to the server, one of it at a time, counting one that
    // waits to start again, so that a wrong password is refused once per run and a good account waits one log-on.
    if (account.running >= (accountLoggedOn ? perAccount : 1))
        return Hold::AccountFull;
    if (!accountLoggedOn && account.waitingAgain > 0 && !again)
        return Hold::ThisOne;
    // The server's limit: no more sessions at once than it was seen to take.
    if (server.running >= server.limit)
        return Hold::ServerFull;
    // The address: once the server refused every session with none logged on, one more is tried, alone and a while
    // later, never a connection per session.
    if (server.unprovenRefusals > 0 && !server.loggedOn()) {
        if (server.running > 0)
            return Hold::ServerFull;
        if (now < server.probeAt) {
            wakeAt(server.probeAt, wake);
            return Hold::Probing;
        }
    }
    // The server's limit, freed late: a start after a try's end waits for the pause that the server has shown it
    // needs (the pace: none for a server that never refused a start right after an end).
    if (server.pause > Clock::duration::zero() && server.lastEnd && now < *server.lastEnd + server.pause) {
        wakeAt(*server.lastEnd + server.pause, wake);
        return Hold::Paused;
    }
    // The server's limit: a session refused while others to the server ran starts again only once one of them has
    // logged on, which shows that the server takes sessions from here.
    if (again && !server.loggedOn())
        return Hold::ThisOne;
    return Hold::None;
}

Outcome OnRefused(Server& server, const Account& account, const RefusedTry& refused, Starts& starts, bool* usedStart)
{
    const bool accountLoggedOn = hasLoggedOn(server, account);
    // The address: a password refused for good, with no session of the account logged on, is a wrong password, not
    // the server's limit (a server answers its limit as the connection opens, or at USER).
    const bool wrongPassword = refused.forGood && refused.password && !accountLoggedOn;
    // The server's limit: refused while others to the server ran, or with none running by a server that let a session
    // log on in this run (for a refusal at USER or PASS, one of the same user): the server takes no more sessions than
    // those, or has not freed the last one's place yet. The session waits.
    const bool loggedOnBefore = refused.atLogOn ? accountLoggedOn : server.loggedOn();
    const bool waits = !wrongPassword && (refused.othersRun || loggedOnBefore);
    // The pace and the server's limit: refused right after a session end, with none other running or as many as the
    // lowered limit allows (not a start past a limit still unknown), the place of the session that ended was not free
    // yet: the next start after an end waits longer. A refusal at USER or PASS shows that only for a user the server
    // has let log on.
    const bool placeNotFree =
        refused.nearEnd && (refused.atLimit || !refused.othersAtStart) && (refused.atLogOn ? accountLoggedOn : waits);
    if (placeNotFree)
        lengthenPause(server);
    // The pace: such a refusal at the lowered limit leaves that limit and the session's starts as they are, twice at
    // most for one session, so that every session still ends.
    const bool uncounted = placeNotFree && refused.atLimit && starts.uncounted < kUncountedRefusals;
    if (uncounted) {
        ++starts.uncounted;
        --starts.used;
    } else if (refused.atLogOn) {
        ++starts.logonRefusals;
    }
    *usedStart = !uncounted;
    if (waits && starts.used < SessionQueue::kStarts) {
        // The server's limit: it takes as many as still run (one at least). A session refused when none ran starts
        // first once the pause has passed, ahead of those that never tried.
        if (!uncounted)
            server.limit = std::min(server.limit, std::max(1, server.running));
        if (!refused.othersRun && server.first == 0)
            server.first = refused.order;
        return Outcome::StartsAgain;
    }
    if (FailsItsAccount(server, account, refused.atLogOn, refused.forGood, starts))
        return Outcome::FailsItsAccount;
    return Outcome::Fails;
}

bool FailsItsAccount(const Server& server, const Account& account, bool atLogOn, bool forGood, const Starts& starts)
{
    // The address: an account refused at USER or PASS on each start, or refused for good with none of its sessions
    // logged on, would be refused the same on each of its other sessions: they fail without connecting.
    return atLogOn && (starts.logonRefusals >= SessionQueue::kStarts || (forGood && !hasLoggedOn(server, account)));
}

void OnThrough(Server& server)
{
    // The pace: a pause that kThroughToShorten starts in a row did not need is halved, down to none.
    if (server.pause == Clock::duration::zero() || ++server.throughInARow < kThroughToShorten)
        return;
    server.pause /= 2;
    if (server.pause < kShortestPause)
        server.pause = Clock::duration::zero();
    server.throughInARow = 0;
}

bool OnNoneLoggedOn(Server& server, bool refused, Clock::time_point now)
{
    server.limit = INT_MAX;
    server.pause = Clock::duration::zero();
    server.throughInARow = 0;
    server.first = 0;
    // The address: a server that refused the run's sessions (their connections, or with a 421) with none logged on
    // is tried once more, with one session alone a while later; when it refuses that one too, the others fail without
    // connecting: one refused burst and one further connection per run, never a connection per session.
    if (!refused)
        return false;
    if (++server.unprovenRefusals >= kUnprovenRefusals)
        return true;
    server.probeAt = now + kProbeDelay;
    return false;
}

bool NearEnd(const Server& server, Clock::time_point now)
{
    return server.lastEnd && now - *server.lastEnd < kNearEnd;
}

} // namespace ftp::queuepolicy
