#include "ftp/session_queue_policy.h"

#include <algorithm>

namespace ftp::queuepolicy {

namespace {

using std::chrono::milliseconds;

// A start within kNearEnd of an end takes the place that session left; a refusal then is that place freed late.
constexpr Clock::duration kNearEnd = milliseconds(1000);
// The gap: kFirstGap after the first start refused into a freed place, twice as long after each further one up to
// kLongestGap; halved after `halveAfter` starts in a row went through, and none once it is below kShortestGap.
constexpr Clock::duration kFirstGap = milliseconds(2);
constexpr Clock::duration kLongestGap = milliseconds(1000);
constexpr Clock::duration kShortestGap = milliseconds(1);
constexpr int kMostToHalve = 1 << 20;
// A server refusing with none of ours there is tried again after kFirstRetry, then after twice as long each time.
constexpr Clock::duration kFirstRetry = milliseconds(1000);

void wakeAt(Clock::time_point at, std::optional<Clock::time_point>* wake)
{
    *wake = std::min(wake->value_or(at), at);
}

// A place left less than a second ago that the next start takes, and whether that start waits for the gap: it does
// when no other place is free (the limit unknown, the account's own cap binding, or every free place just left).
bool waitsForGap(const Server& server)
{
    if (server.gap == Clock::duration::zero() || server.freedPlaces.empty())
        return false;
    return server.limit == INT_MAX || server.running + int(server.freedPlaces.size()) >= server.limit;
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
    if (account.running >= (accountLoggedOn ? perAccount : 1))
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
    // The pace: a start into a place just left waits for the gap the server has shown it needs.
    if (waitsForGap(server) && now < server.freedPlaces.front() + server.gap) {
        wakeAt(server.freedPlaces.front() + server.gap, wake);
        return Hold::Gap;
    }
    return Hold::None;
}

void ForgetOldPlaces(Server& server, Clock::time_point now)
{
    while (!server.freedPlaces.empty() && now - server.freedPlaces.front() >= kNearEnd)
        server.freedPlaces.pop_front();
}

std::optional<Clock::time_point> TakePlace(Server& server)
{
    if (server.freedPlaces.empty())
        return std::nullopt;
    const Clock::time_point left = server.freedPlaces.front();
    server.freedPlaces.pop_front();
    return left;
}

Cause CauseOf(const Server& server, const Account& account, const RefusedTry& refused)
{
    const bool accountLoggedOn = HasLoggedOn(server, account);
    // A server that does not answer in time is waited for no longer. A connection that nobody took is no place of a
    // server's count, freed late or full: the server is down, or restarting.
    if (refused.refusal == Refusal::TimedOut || refused.refusal == Refusal::Unreachable)
        return Cause::ServerRefuses;
    // A password refused to an account that never logged on there is a wrong password, not the server's limit.
    if (refused.refusal == Refusal::PasswordRefused && !accountLoggedOn)
        return Cause::LogOnRefused;
    // Refused into a place that one of ours left less than a second before: that place was not free yet.
    if (IntoPlaceJustLeft(server, refused))
        return Cause::PlaceFreedLate;
    const bool atLogOn = refused.refusal == Refusal::UserRefused || refused.refusal == Refusal::PasswordRefused;
    if (server.running == 0)
        return !atLogOn || accountLoggedOn ? Cause::ServerRefuses : Cause::LogOnRefused;
    // A server answers its limit at USER as it would an unknown user: once per session for an account that never
    // logged on there.
    if (refused.refusal == Refusal::UserRefused && !accountLoggedOn && refused.userRefusalTaken)
        return Cause::LogOnRefused;
    return Cause::OwnSessionsFill;
}

bool IntoPlaceJustLeft(const Server& server, const RefusedTry& refused)
{
    if (refused.placeTaken && refused.startedAt - *refused.placeTaken < kNearEnd)
        return true;
    // None of ours runs there, and one ended less than a second before: its place, though another start took it.
    return server.running == 0 && server.lastEnd && refused.startedAt - *server.lastEnd < kNearEnd;
}

void OnOwnSessionsFill(Server& server)
{
    server.limit = std::min(server.limit, std::max(1, server.running));
}

void OnPlaceFreedLate(Server& server, Clock::time_point now)
{
    server.gap = server.gap < kFirstGap ? kFirstGap : std::min(server.gap * 2, kLongestGap);
    // A server that keeps needing a gap is refused a few times in a run, not once every few starts.
    if (++server.lateRefusals > 1)
        server.halveAfter = std::min(server.halveAfter * 2, kMostToHalve);
    server.throughInARow = 0;
    // The refused connection is one more session the server counts out late: the try starts again into the place it
    // leaves now, after the gap.
    server.freedPlaces.push_back(now);
}

bool OnServerRefuses(Server& server, const RefusedTry& refused, Clock::time_point now)
{
    if (refused.refusal == Refusal::TimedOut)
        return true;
    if (!server.retry) {
        server.retry = Server::Retry{now + kFirstRetry, kFirstRetry, now + refused.timeout};
        return false;
    }
    if (now >= server.retry->deadline)
        return true;
    // Only the try made alone moves the next one on; a try started before the waiting began just waits.
    if (refused.startedAt >= server.retry->next) {
        server.retry->wait *= 2;
        server.retry->next = std::min(now + server.retry->wait, server.retry->deadline);
    }
    return false;
}

void OnLoggedOn(Server& server, const Account& account)
{
    server.loggedOnAccounts.insert(account.key);
    server.retry.reset();
    // The pace: a gap that `halveAfter` starts in a row did not need is halved, down to none.
    if (server.gap == Clock::duration::zero() || ++server.throughInARow < server.halveAfter)
        return;
    server.gap /= 2;
    if (server.gap < kShortestGap)
        server.gap = Clock::duration::zero();
    server.throughInARow = 0;
}

void OnEnd(Server& server, Clock::time_point now)
{
    server.freedPlaces.push_back(now);
    server.lastEnd = now;
}

void OnCut(Server& server)
{
    server.freedPlaces.clear();
    server.lastEnd.reset();
}


} // namespace ftp::queuepolicy
