#include "ftp/session_queue_policy.h"

#include <QLatin1String>
#include <algorithm>
#include <initializer_list>

namespace ftp::queuepolicy {

namespace {

using std::chrono::milliseconds;

// A start within kNearEnd of an end takes the place that session left; a refusal then is that place freed late.
constexpr Clock::duration kNearEnd = milliseconds(1000);
// The gap: kFirstGap after the first start refused into a freed place, twice as long after each further one up to
// kLongestGap; halved after `halveAfter` starts in a row went through (doubled by each further such refusal up to
// kMostToHalve), and none once it is below kShortestGap.
constexpr Clock::duration kFirstGap = milliseconds(2);
constexpr Clock::duration kLongestGap = milliseconds(1000);
constexpr Clock::duration kShortestGap = milliseconds(1);
constexpr int kMostToHalve = 64;
// A server refusing with none of ours there is tried again after kFirstRetry, then after twice as long each time.
constexpr Clock::duration kFirstRetry = milliseconds(1000);

// The words of a 5xx answer to USER or PASS, compared without regard to letter case. A server that is full says so
// ("530 Sorry, the maximum number of clients (1) from your host are already connected.", "421 Too many users - please
// try again later"), and some name the user's own limit ("... (1) for this user are already connected.", "... as the
// same user"); one that refuses the log-on says that ("530 Login incorrect.", "530 Login authentication failed",
// "530 Permission denied.", "530 User unknown").
constexpr std::initializer_list<const char*> kFullWords = {"too many",         "maximum number", "already connected",
                                                           "try again",        "try later",      "overloaded",
                                                           "is restricted to", "more connection"};
constexpr std::initializer_list<const char*> kUserWords = {"for this user", "as the same user"};
constexpr std::initializer_list<const char*> kRefusedWords = {"incorrect",   "denied",        "failed", "invalid",
                                                              "not allowed", "cannot log in", "unknown"};

bool holdsAny(const QString& text, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](const char* word) { return text.contains(QLatin1String(word), Qt::CaseInsensitive); });
}

// Whether a refusal in words that name the user is the account's own sessions filling the user's limit: some were
// logged on there while the try was on its way, or the account has logged on there before (a server counts an ended
// session out a moment late) and no earlier try of the session was read so.
bool userFillsItsOwn(const Server& server, const Account& account, const RefusedTry& refused)
{
    return RefusedAtLogOn(refused) && refused.says == Says::UserFull &&
           (refused.start.mostOwnLoggedOn > 0 ||
            (HasLoggedOn(server, account) && !refused.userFullTakenForOwnSessions));
}

void wakeAt(Clock::time_point at, std::optional<Clock::time_point>* wake)
{
    *wake = std::min(wake->value_or(at), at);
}

bool limitKnown(const Server& server)
{
    return server.limit != INT_MAX;
}

// As many of the run's sessions as the limit were logged on there at once.
bool limitSeenTaken(const Server& server)
{
    return limitKnown(server) && server.mostLoggedOn >= server.limit;
}

// The places the server has free by its limit.
int placesFree(const Server& server)
{
    return std::max(0, server.limit - server.running);
}

// Every place the server has free by its limit is one just left (of those left, the newest count), so the next
// start takes one of them: the oldest of those.
std::optional<std::size_t> placeToTake(const Server& server)
{
    const std::size_t free = std::size_t(placesFree(server));
    if (!limitKnown(server) || free == 0 || server.freedPlaces.size() < free)
        return std::nullopt;
    return server.freedPlaces.size() - free;
}

// The places left are never more than the server has by its limit, nor than the sessions that ran there at once
// could have left; the newest are kept. (Tries on their way may count beyond the limit for a while: which of these
// places are free is decided as a start takes one.)
void keepPlacesBounded(Server& server)
{
    const int most = std::min(server.limit, server.mostRunning);
    while (int(server.freedPlaces.size()) > most)
        server.freedPlaces.pop_front();
}

void setLimit(Server& server)
{
    server.limit =
        server.logOnLimits.empty() ? server.firmLimit : std::min(server.firmLimit, *server.logOnLimits.begin());
    keepPlacesBounded(server);
}

// The server went down, or refuses with none of ours there: the refusals that lowered the limit in the second before
// were its going, not its limit.
void limitBeforeGoing(Server& server, Clock::time_point now)
{
    if (server.lastFill && now - server.lastFill->at < kNearEnd) {
        server.firmLimit = server.lastFill->firmLimitBefore;
        setLimit(server);
    }
    server.lastFill.reset();
}

} // namespace

bool HasLoggedOn(const Server& server, const Account& account)
{
    return server.loggedOnAccounts.count(account.key) > 0;
}

Hold HoldOf(const Server& server, const Account& account, bool again, int perAccount, Clock::time_point now,
            std::optional<Clock::time_point>* wake)
{
    const bool accountLoggedOn = HasLoggedOn(server, account);
    // The address and a false failure: until a session of the account has logged on, one of it at a time, counting
    // one that waits to start again, so that a wrong password is refused once per run and a good account waits one
    // log-on. The server's limit, as far as the queue bounds it itself: perAccount sessions of one account at once.
    // The server's own limit for the user, once it said so.
    if (account.running >= (accountLoggedOn ? std::min(perAccount, account.limit) : 1))
        return Hold::AccountFull;
    if (!accountLoggedOn && account.waitingAgain > 0 && !again)
        return Hold::ThisOne;
    // The address: while the server refuses with none of ours there, one try at a time, at its time.
    if (server.retry) {
        if (server.running > 0)
            return Hold::Retrying;
        if (now < server.retry->next) {
            wakeAt(server.retry->next, wake);
            return Hold::Retrying;
        }
        return Hold::None;
    }
    // The server's limit: no more sessions at once than it was seen to take.
    if (server.running >= server.limit)
        return Hold::ServerFull;
    // The pace: a start into a place just left waits for the gap the server has shown it needs, counted from the
    // place it takes.
    if (server.gap > Clock::duration::zero()) {
        const std::optional<std::size_t> place = placeToTake(server);
        if (place && now < server.freedPlaces[*place] + server.gap) {
            wakeAt(server.freedPlaces[*place] + server.gap, wake);
            return Hold::Gap;
        }
    }
    return Hold::None;
}

void ForgetOldPlaces(Server& server, Clock::time_point now)
{
    while (!server.freedPlaces.empty() && now - server.freedPlaces.front() >= kNearEnd)
        server.freedPlaces.pop_front();
}

TryStart StartTry(Server& server, const Account& account, Clock::time_point now)
{
    TryStart start;
    start.at = now;
    start.othersRunning = server.running;
    start.endedJustBefore = server.lastEnd && now - *server.lastEnd < kNearEnd;
    start.cutJustBefore = server.lastCut && now - *server.lastCut < kNearEnd;
    if (const std::optional<std::size_t> place = placeToTake(server)) {
        const Clock::time_point left = server.freedPlaces[*place];
        // It takes that place; older ones beyond what the server has free are no places now.
        server.freedPlaces.erase(server.freedPlaces.begin(), server.freedPlaces.begin() + std::ptrdiff_t(*place) + 1);
        // Only a limit that the server was seen to take is one whose place may come free late: one learned above
        // it (from tries refused themselves) would have each start into a place just left refused in turn.
        start.intoPlaceJustLeft = now - left < kNearEnd && limitSeenTaken(server);
        start.waited = now - left;
    }
    ++server.running;
    server.mostRunning = std::max(server.mostRunning, server.running);
    start.mostBeside = start.othersRunning;
    start.mostOwnLoggedOn = account.loggedOn;
    return start;
}

void BesideOnItsWay(const Server& server, const Account& account, TryStart& start)
{
    start.mostBeside = std::max(start.mostBeside, server.running - 1);
    start.mostOwnLoggedOn = std::max(start.mostOwnLoggedOn, account.loggedOn);
}

Says SaysOf(const QString& reply)
{
    if (holdsAny(reply, kFullWords))
        return holdsAny(reply, kUserWords) ? Says::UserFull : Says::ServerFull;
    return holdsAny(reply, kRefusedWords) ? Says::LogOnRefused : Says::Nothing;
}

bool RefusedAtLogOn(const RefusedTry& refused)
{
    return refused.refusal == Refusal::UserRefused || refused.refusal == Refusal::PasswordRefused;
}

Cause CauseOf(const Server& server, const Account& account, const RefusedTry& refused)
{
    // A server that does not answer in time is waited for no longer.
    if (refused.refusal == Refusal::TimedOut)
        return Cause::ServerRefuses;
    const bool atLogOn = RefusedAtLogOn(refused);
    const Says says = atLogOn ? refused.says : Says::Nothing;
    if (says == Says::LogOnRefused)
        return Cause::LogOnRefused;
    // The user's own limit, which the account's sessions fill.
    if (userFillsItsOwn(server, account, refused))
        return Cause::OwnSessionsFill;
    // A refusal in words that say the server is full is read as a 421 at the greeting. A server counts its clients
    // at USER or PASS, so beside such a refusal there are the sessions that ran there while it was on its way; at
    // the greeting, those that ran as it started.
    const bool full = !atLogOn || says != Says::Nothing;
    const bool beside = atLogOn ? refused.start.mostBeside > 0 : refused.start.othersRunning > 0;
    // A server that cut one of ours around the try's start, or while it was on its way, has gone down or restarts,
    // and one already waited for refuses the tries that were on their way as it refused the one that began the wait:
    // it is waited for with the limit and the gap it had.
    if (full &&
        (server.retry || refused.start.cutJustBefore || (server.lastCut && *server.lastCut >= refused.start.at)))
        return Cause::ServerRefuses;
    // A connection that nobody took is the server's limit beside sessions of ours there (a firewall's count), else
    // the server is down.
    if (refused.refusal == Refusal::Unreachable)
        return beside ? Cause::OwnSessionsFill : Cause::ServerRefuses;
    // Refused into the only place free, which one of ours left less than a second before: that place was not free
    // yet. A refusal at log-on in words that say nothing is read so once per session, since a user refused at USER
    // is refused at every try.
    if (refused.start.intoPlaceJustLeft && (full || !refused.logOnRefusalTakenForLateCount))
        return Cause::PlaceFreedLate;
    // Words that say nothing, from a server an account never logged on to: its limit once per session, when others
    // of ours ran there beside the try; else the log-on itself was refused.
    if (!full && !HasLoggedOn(server, account))
        return beside && !refused.logOnRefusalTakenForLimit ? Cause::OwnSessionsFill : Cause::LogOnRefused;
    if (beside)
        return Cause::OwnSessionsFill;
    if (!refused.start.endedJustBefore)
        return Cause::ServerRefuses;
    // None of ours there, less than a second after one ended: the server still counts that session, or the tries
    // refused since (a forking server counts each out as its process ends). At a limit it was seen to take, that is a
    // place freed late, whose gap spaces the tries that follow; else it is the limit.
    return limitSeenTaken(server) ? Cause::PlaceFreedLate : Cause::OwnSessionsFill;
}

std::optional<int> OnOwnSessionsFill(Server& server, Account& account, const RefusedTry& refused, Clock::time_point now)
{
    const bool atLogOn = RefusedAtLogOn(refused);
    if (userFillsItsOwn(server, account, refused)) {
        account.limit = std::min(account.limit, std::max(1, refused.start.mostOwnLoggedOn));
        return std::nullopt;
    }
    const int limit = std::max(1, atLogOn ? refused.start.mostBeside : refused.start.othersRunning);
    std::optional<int> withdrawable;
    if (atLogOn && refused.says == Says::Nothing && !HasLoggedOn(server, account)) {
        server.logOnLimits.insert(limit);
        withdrawable = limit;
    } else {
        // A cut that follows within a second shows these refusals to be the server going down, not its limit.
        if (!server.lastFill || now - server.lastFill->at >= kNearEnd)
            server.lastFill = Server::Fill{now, server.firmLimit};
        server.lastFill->at = now;
        server.firmLimit = std::min(server.firmLimit, limit);
    }
    setLimit(server);
    return withdrawable;
}

void OnPlaceFreedLate(Server& server, const RefusedTry& refused, Clock::time_point now)
{
    // Only a try that waited the whole gap shows that the gap was too short; one that did not (the gap grew while it
    // was on its way) just starts again after it.
    if (refused.start.waited >= server.gap) {
        server.gap = server.gap < kFirstGap ? kFirstGap : std::min(server.gap * 2, kLongestGap);
        // A server that keeps needing a gap is refused a few times in a run, not once every few starts.
        if (++server.lateRefusals > 1)
            server.halveAfter = std::min(server.halveAfter * 2, kMostToHalve);
        server.throughInARow = 0;
    }
    // The refused connection is one more session the server counts out late: it leaves a place now.
    server.freedPlaces.push_back(now);
    keepPlacesBounded(server);
}

void LogOnLimitWithdrawn(Server& server, int limit)
{
    const auto it = server.logOnLimits.find(limit);
    if (it == server.logOnLimits.end())
        return;
    server.logOnLimits.erase(it);
    setLimit(server);
}

Waiting OnServerRefuses(Server& server, const RefusedTry& refused, Clock::time_point now)
{
    if (refused.refusal == Refusal::TimedOut)
        return server.lastLogOn && *server.lastLogOn > refused.start.at ? Waiting::EndedForThisOne : Waiting::Ended;
    if (!server.retry) {
        server.retry = Server::Retry{now + kFirstRetry, kFirstRetry, now + refused.timeout};
        limitBeforeGoing(server, now);
        return Waiting::Goes;
    }
    if (now >= server.retry->deadline)
        return Waiting::Ended;
    // Only the try made alone moves the next one on; a try started before the waiting began just waits.
    if (refused.start.at >= server.retry->next) {
        server.retry->wait *= 2;
        server.retry->next = std::min(now + server.retry->wait, server.retry->deadline);
    }
    return Waiting::Goes;
}

void OnLoggedOn(Server& server, Account& account, const TryStart& start, Clock::time_point now)
{
    ++account.loggedOn;
    server.loggedOnAccounts.insert(account.key);
    server.lastLogOn = now;
    server.mostLoggedOn = std::max(server.mostLoggedOn, ++server.loggedOn);
    server.retry.reset();
    // A session started after the refusals that lowered the limit was taken: the server was not going, and those
    // refusals were its limit.
    if (server.lastFill && start.at > server.lastFill->at)
        server.lastFill.reset();
    // The pace: a gap that `halveAfter` starts in a row did not need is halved, down to none.
    if (server.gap == Clock::duration::zero() || ++server.throughInARow < server.halveAfter)
        return;
    server.gap /= 2;
    if (server.gap < kShortestGap)
        server.gap = Clock::duration::zero();
    server.throughInARow = 0;
}

void OnStopped(Server& server, Account& account, bool loggedOn)
{
    --server.running;
    if (loggedOn) {
        --server.loggedOn;
        --account.loggedOn;
    }
}

void OnEnd(Server& server, Clock::time_point now)
{
    server.freedPlaces.push_back(now);
    server.lastEnd = now;
    keepPlacesBounded(server);
}

void OnCut(Server& server, Clock::time_point now)
{
    server.freedPlaces.clear();
    server.lastEnd.reset();
    server.lastCut = now;
    limitBeforeGoing(server, now);
}

} // namespace ftp::queuepolicy
