#include "ftp/session_queue.h"

#include "ftp/ftp_session.h"
#include "ftp/reply.h"
#include "ftp/server_paths.h"

#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ftp {

namespace {

// Sessions to the same address and port reach one server, whose limit per client counts them all.
QString hostKey(const FTPSessionClass& session)
{
    return session.ServerAddress.toLower() + QLatin1Char('\n') + QString::number(session.CommandPort);
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A server may free a session's place only a little after the session has ended (its process still counted). A
// start that it refused within kNearEnd of a session end to it shows that: from then on the next start after a session
// end waits, kShortestPause at first, twice as long after each such refusal up to kLongestPause, and half as long
// (never below kShortestPause) once kThroughToShorten starts in a row went through.
constexpr Clock::duration kNearEnd = milliseconds(1000);
constexpr Clock::duration kShortestPause = milliseconds(250);
constexpr Clock::duration kLongestPause = milliseconds(1000);
constexpr int kThroughToShorten = 8;
// How often such a refusal, while the server's lowered limit is reached, may leave a session's starts untouched.
constexpr int kUncountedRefusals = 2;

int inMs(Clock::duration d)
{
    return int(std::chrono::duration_cast<milliseconds>(d).count());
}

// How a try that had not logged on failed: before USER was answered (connection refused or closed, a 421 greeting),
// or at USER or PASS.
enum class Refusal { None, Connection, Logon };

Refusal refusalOf(const FTPSessionClass& session)
{
    if (!session.HasHeldFailure())
        return Refusal::None;
    const QString step = session.GetCurrentFTPStep();
    if (step.compare(QLatin1String("USER"), Qt::CaseInsensitive) == 0 ||
        step.compare(QLatin1String("PASS"), Qt::CaseInsensitive) == 0)
        return Refusal::Logon;
    return Refusal::Connection;
}

// Whether the held failure is the server's 5xx answer to USER or PASS: a log-on it refused for good (a wrong name or
// password), not a 421 closing the connection.
bool logonRefusedFor5xx(const FTPSessionClass& session)
{
    const QString failure = session.HeldFailure();
    const QLatin1String prefix("Error: ");
    if (!failure.startsWith(prefix))
        return false;
    const int code = ftpreply::ReplyCode(failure.mid(prefix.size()));
    return code >= 500 && code <= 599;
}

// A 5xx answer to PASS, after the server took the user name: the password was refused. A server answers its limit
// when the connection opens or at USER (530 there, for some), so this says nothing about the other sessions.
bool passwordRefused(const FTPSessionClass& session)
{
    return session.GetCurrentFTPStep().compare(QLatin1String("PASS"), Qt::CaseInsensitive) == 0 &&
           logonRefusedFor5xx(session);
}

} // namespace

struct SessionQueue::State : std::enable_shared_from_this<State>
{
    struct Host
    {
        int running = 0;
        int limit = INT_MAX;             // lowered by sessions refused before their log-on
        int sessions = 0;                // running and waiting
        std::set<QString> loggedOnUsers; // users of sessions that ended logged on
        // No session to it starts before `pause` has passed since the last try to it ended (none until it refused a
        // start within kNearEnd of a session end).
        Clock::duration pause = Clock::duration::zero();
        std::optional<Clock::time_point> lastEnd;
        int throughInARow = 0; // starts that were not refused since the pause last changed
        quint64 first = 0;     // a session refused when none ran, which starts before any other to this server
    };
    struct Account
    {
        int running = 0;
        int sessions = 0;
    };
    using HostRef = std::map<QString, Host>::iterator;
    using AccountRef = std::map<QString, Account>::iterator;

    struct Entry
    {
        quint64 order = 0; // the place in which it was handed over
        std::shared_ptr<FTPSessionClass> session;
        Launcher launch = nullptr;
        HostRef host;
        AccountRef account;
        QStringList files;         // the remote files it writes
        int starts = 0;            // the starts it has used
        int logonRefusals = 0;     // counted tries refused at USER or PASS
        int uncountedRefusals = 0; // refusals that used no start
        bool again = false;        // failed before log-on: starts again once a session to its server has logged on
        // How its try in progress started: within kNearEnd of a try's end to its server, with as many running there as
        // the server's lowered limit allows, after waiting for the server's pause (then that pause).
        bool nearEnd = false;
        bool atLimit = false;
        bool othersAtStart = false; // other sessions to its server ran as it started
        bool heldForPause = false;
        Clock::duration pauseBefore = Clock::duration::zero();
        StartGate gate;
        std::shared_ptr<void> held; // what the gate gave it, while it runs
    };

    // The sessions waiting to start, by the order they were handed over in, and the same orders account by account:
    // a walk that starts sessions visits only the accounts with room, so that a run of many uploads to full accounts
    // costs nothing per session waiting.
    class WaitingSessions
    {
    public:
        using iterator = std::map<quint64, Entry>::iterator;
        using Orders = std::set<quint64>;

        iterator begin() { return m_entries.begin(); }
        iterator end() { return m_entries.end(); }
        iterator find(quint64 order) { return m_entries.find(order); }
        bool empty() const { return m_entries.empty(); }
        std::size_t size() const { return m_entries.size(); }
        const std::map<const Account*, Orders>& byAccount() const { return m_byAccount; }

        void emplace(quint64 order, Entry&& e)
        {
            m_byAccount[&e.account->second].insert(order);
            m_entries.emplace(order, std::move(e));
        }
        iterator erase(iterator it)
        {
            auto account = m_byAccount.find(&it->second.account->second);
            account->second.erase(it->first);
            if (account->second.empty())
                m_byAccount.erase(account);
            return m_entries.erase(it);
        }
        void clear()
        {
            m_entries.clear();
            m_byAccount.clear();
        }

    private:
        std::map<quint64, Entry> m_entries;
        std::map<const Account*, Orders> m_byAccount;
    };

    int perServer = kPerServer;
    int total = kTotal;
    int running = 0;
    quint64 handedOver = 0;
    bool drainQueued = false;
    std::optional<Clock::time_point> pauseEndQueued; // when the pending pause timer fires
    TryObserver observer;
    WaitingSessions waiting;
    std::map<quint64, Entry> active;
    std::map<QString, Host> hosts;
    std::map<QString, Account> accounts;
    std::map<QString, int> writing; // remote files that running sessions write

    void add(std::shared_ptr<FTPSessionClass> session, Launcher launch, StartGate gate)
    {
        Entry e;
        e.order = ++handedOver;
        const QString host = hostKey(*session);
        const QString account = host + QLatin1Char('\n') + session->ServerUserID;
        e.host = hosts.try_emplace(host).first;
        e.account = accounts.try_emplace(account).first;
        ++e.host->second.sessions;
        ++e.account->second.sessions;
        if (launch == &FTPSessionClass::StartPutFile)
            for (const QString& name : session->Files)
                e.files << RemoteFileKey(*session, name);
        e.session = std::move(session);
        e.launch = launch;
        e.gate = std::move(gate);
        waiting.emplace(e.order, std::move(e));
    }

    bool hasLoggedOn(HostRef host) const
    {
        if (!host->second.loggedOnUsers.empty())
            return true;
        return std::any_of(active.begin(), active.end(),
                           [host](const auto& a) { return a.second.host == host && a.second.session->LoggedOn(); });
    }

    bool writesBusyFile(const Entry& e, const std::set<QString>& passedOver) const
    {
        return std::any_of(e.files.begin(), e.files.end(),
                           [&](const QString& file) { return writing.count(file) > 0 || passedOver.count(file) > 0; });
    }

    // Asks `e`'s gate, if it has one, whether it starts now. When it is shut, the queue walks again kGateRetry from
    // now at the latest (`retryAt`), and asks it again then or when its turn comes before.
    StartGate::Answer passGate(Entry& e, std::optional<Clock::time_point>* now,
                               std::optional<Clock::time_point>* retryAt)
    {
        if (!e.gate)
            return StartGate::Answer::Open;
        StartGate::Verdict verdict = e.gate.Try(*e.session);
        if (verdict.answer == StartGate::Answer::Shut) {
            if (!*now)
                *now = Clock::now();
            const Clock::time_point again = **now + kGateRetry;
            *retryAt = std::min(retryAt->value_or(again), again);
        }
        e.held = std::move(verdict.held);
        return verdict.answer;
    }

    // Starts waiting sessions, the earliest handed over first, while there is room. Only the accounts with room are
    // walked, each from its earliest session, in one merged order. An account or server that is full stays full for
    // the rest of the walk, and only sessions to it share its files; so does a server in its pause, or one whose
    // refused session starts first. A session whose gate is shut takes no place, and its files stay with it.
    void drain()
    {
        struct Cursor
        {
            const WaitingSessions::Orders* orders;
            WaitingSessions::Orders::const_iterator next, end;
        };
        std::vector<Cursor> cursors;
        for (const auto& [account, orders] : waiting.byAccount())
            if (account->running < perServer)
                cursors.push_back({&orders, orders.begin(), orders.end()});
        std::vector<Entry> starting;
        std::vector<Entry> sentAway; // by their gates
        std::vector<WaitingSessions::iterator> started;
        std::set<QString> passedOver; // files of waiting sessions that do not start now, which later ones wait for
        std::optional<Clock::time_point> now;
        std::optional<Clock::time_point> nextResume;
        while (running < total) {
            Cursor* earliest = nullptr;
            for (Cursor& c : cursors)
                if (c.next != c.end && (!earliest || *c.next < *earliest->next))
                    earliest = &c;
            if (!earliest)
                break;
            Cursor& cursor = *earliest;
            const auto it = waiting.find(*cursor.next);
            Entry& e = it->second;
            const Host& host = e.host->second;
            if (e.account->second.running >= perServer || host.running >= host.limit) {
                cursor.next = cursor.end;
                continue;
            }
            if (host.first != 0 && host.first != e.order) {
                // On to that session when it is this account's and still ahead; the others to the server wait.
                const auto first = cursor.orders->find(host.first);
                cursor.next = first != cursor.end && *first > e.order ? first : cursor.end;
                continue;
            }
            if (host.pause > Clock::duration::zero() && host.lastEnd) {
                if (!now)
                    now = Clock::now();
                const Clock::time_point resumeAt = *host.lastEnd + host.pause;
                if (*now < resumeAt) {
                    e.heldForPause = true;
                    e.pauseBefore = host.pause;
                    nextResume = std::min(nextResume.value_or(resumeAt), resumeAt);
                    cursor.next = cursor.end;
                    continue;
                }
            }
            ++cursor.next;
            if ((e.again && !hasLoggedOn(e.host)) || writesBusyFile(e, passedOver)) {
                passedOver.insert(e.files.begin(), e.files.end());
                continue;
            }
            const StartGate::Answer answer = passGate(e, &now, &nextResume);
            if (answer == StartGate::Answer::Shut) {
                passedOver.insert(e.files.begin(), e.files.end());
                continue;
            }
            started.push_back(it);
            if (answer == StartGate::Answer::Leave) {
                if (e.host->second.first == e.order)
                    e.host->second.first = 0;
                sentAway.push_back(std::move(e));
                continue;
            }
            ++running;
            ++e.host->second.running;
            ++e.account->second.running;
            for (const QString& file : e.files)
                ++writing[file];
            starting.push_back(std::move(e));
        }
        // Out of the waiting sessions only now: the account orders that the cursors walk stay as they were.
        for (const auto& it : started)
            waiting.erase(it);
        for (const Entry& e : sentAway)
            forget(e);
        if (nextResume)
            schedulePauseEnd(*nextResume, *now);
        for (Entry& e : starting)
            launch(std::move(e));
        for (Entry& e : sentAway)
            if (e.gate.Left)
                e.gate.Left(*e.session);
    }

    void launch(Entry e)
    {
        ++e.starts;
        e.again = false;
        const Host& host = e.host->second;
        e.nearEnd = host.lastEnd && Clock::now() - *host.lastEnd < kNearEnd;
        e.atLimit = host.limit != INT_MAX && host.running >= host.limit;
        e.othersAtStart = host.running > 1;
        if (e.host->second.first == e.order)
            e.host->second.first = 0;
        const std::shared_ptr<FTPSessionClass> session = e.session;
        const Launcher launcher = e.launch;
        const quint64 order = e.order;
        active.emplace(order, std::move(e));
        std::weak_ptr<State> weak = weak_from_this();
        session->RunEnded = [weak, order] {
            if (auto state = weak.lock())
                state->ended(order);
        };
        session->HoldReportsUntilLogon = true;
        const quint64 before = session->CurrentRun();
        (session.get()->*launcher)();
        if (session->CurrentRun() == before && session->RunEnded) {
            // The launcher started no run, so no end will come.
            session->RunEnded = nullptr;
            session->HoldReportsUntilLogon = false;
            ended(order);
        }
    }

    // The session no longer counts as running, and lets go what its gate gave it.
    void stopRunning(Entry& e)
    {
        e.held.reset();
        --running;
        --e.host->second.running;
        --e.account->second.running;
        for (const QString& file : e.files) {
            auto it = writing.find(file);
            if (it != writing.end() && --it->second <= 0)
                writing.erase(it);
        }
    }

    // The session leaves the queue.
    void forget(const Entry& e)
    {
        if (--e.account->second.sessions <= 0)
            accounts.erase(e.account);
        if (--e.host->second.sessions <= 0)
            hosts.erase(e.host);
    }

    // Whether a session of `e`'s server that logged on has ended since the queue last held none to it; for a session
    // refused at USER or PASS, one of the same user.
    bool loggedOnBefore(const Entry& e, Refusal refusal) const
    {
        const Host& host = e.host->second;
        if (refusal == Refusal::Logon)
            return host.loggedOnUsers.count(e.session->ServerUserID) > 0;
        return !host.loggedOnUsers.empty();
    }

    void ended(quint64 order)
    {
        auto it = active.find(order);
        if (it == active.end())
            return;
        Entry e = std::move(it->second);
        active.erase(it);
        stopRunning(e);
        const HostRef hostRef = e.host;
        Host& host = hostRef->second;
        if (e.session->LoggedOn())
            host.loggedOnUsers.insert(e.session->ServerUserID);

        std::vector<Entry> leaving; // sessions that leave the queue now
        // Those of them that answer: with their held reports, or (a reason given) failing with that reason.
        std::vector<std::pair<std::shared_ptr<FTPSessionClass>, std::optional<QString>>> answering;
        const Refusal refusal = refusalOf(*e.session);
        TryRecord record;
        record.session = e.session.get();
        record.heldForPause = e.heldForPause;
        record.pauseBeforeMs = e.heldForPause ? inMs(e.pauseBefore) : 0;
        record.nearEnd = e.nearEnd;
        record.refused = refusal != Refusal::None;
        e.heldForPause = false;
        if (refusal == Refusal::None) {
            countThrough(host);
            leaving.push_back(std::move(e));
        } else {
            // Refused before log-on while others to its server run (or ran as it started), or with none running by
            // a server that let a session (for a refused USER or PASS: one of the same user) log on since the queue
            // last held none to it: the server allows no more sessions than those, or has not freed the place of the
            // last one yet. Not so a refused password of an account that no session is known to log on with.
            const bool othersRun = host.running > 0 || e.othersAtStart;
            const bool waits = !passwordRefusedForGood(e) && (othersRun || loggedOnBefore(e, refusal));
            // Refused right after a session end, with none other running or as many as the lowered limit allows (not
            // a start past a limit still unknown): the place of the session that ended may not be free yet. A refused
            // USER or PASS shows that only for a user the server has let log on.
            const bool placeNotFree = e.nearEnd && (e.atLimit || !e.othersAtStart) &&
                                      (refusal == Refusal::Logon ? loggedOnBefore(e, refusal) : waits);
            // So with as many running as the lowered limit allows: that leaves the limit and the session's starts as
            // they are.
            const bool uncounted = placeNotFree && e.atLimit && e.uncountedRefusals < kUncountedRefusals;
            if (placeNotFree)
                lengthenPause(host);
            if (uncounted) {
                ++e.uncountedRefusals;
                --e.starts;
            } else if (refusal == Refusal::Logon) {
                ++e.logonRefusals;
            }
            record.usedStart = !uncounted;
            if (waits && e.starts < kStarts) {
                if (!uncounted)
                    host.limit = std::min(host.limit, std::max(1, host.running));
                if (!othersRun)
                    host.first = e.order; // it starts first, once the pause has passed
                e.again = true;
                waiting.emplace(e.order, std::move(e));
            } else {
                answering.emplace_back(e.session, std::nullopt);
                if (failsItsAccount(e, refusal))
                    failAccount(e, &leaving, &answering);
                leaving.push_back(std::move(e));
            }
        }
        host.lastEnd = Clock::now();
        if (host.running == 0 && host.loggedOnUsers.empty()) {
            // Every session to the server ended without logging on: those refused fail with their own results, and
            // the lowered limit and the pause, which no session that logged on bore out, go.
            for (auto w = waiting.begin(); w != waiting.end();) {
                if (w->second.host == hostRef && w->second.again) {
                    answering.emplace_back(w->second.session, std::nullopt);
                    leaving.push_back(std::move(w->second));
                    w = waiting.erase(w);
                } else {
                    ++w;
                }
            }
            host.limit = INT_MAX;
            host.pause = Clock::duration::zero();
            host.throughInARow = 0;
            host.first = 0;
        }
        record.pauseAfterMs = inMs(host.pause);
        for (const Entry& gone : leaving)
            forget(gone);
        if (!waiting.empty())
            scheduleDrain();
        if (observer)
            observer(record);
        // Last, with the queue in order: a receiver may hand over further sessions.
        for (const auto& [session, reason] : answering) {
            if (!reason)
                session->DeliverHeldReports();
            else if (session->FTPStatusInstance)
                session->FTPStatusInstance->Error_FTP(*reason);
        }
    }

    // A start to `host` was refused within kNearEnd of a session end to it: the next start after an end waits, twice
    // as long as before.
    static void lengthenPause(Host& host)
    {
        host.pause = host.pause == Clock::duration::zero() ? kShortestPause : std::min(host.pause * 2, kLongestPause);
        host.throughInARow = 0;
    }

    // A start to `host` went through: after kThroughToShorten in a row, a shorter pause is tried.
    static void countThrough(Host& host)
    {
        if (host.pause == Clock::duration::zero() || ++host.throughInARow < kThroughToShorten)
            return;
        host.pause = std::max(kShortestPause, host.pause / 2);
        host.throughInARow = 0;
    }

    // Whether no session of `e`'s account is known to log on to its server: none other of it runs, and none of its
    // user logged on there since the queue last held no session to that server.
    bool accountNotKnownToLogOn(const Entry& e) const
    {
        return e.account->second.running == 0 && e.host->second.loggedOnUsers.count(e.session->ServerUserID) == 0;
    }

    // Whether `e`'s password was refused, with no session of its account known to log on to its server.
    bool passwordRefusedForGood(const Entry& e) const
    {
        return passwordRefused(*e.session) && accountNotKnownToLogOn(e);
    }

    // Whether `e`, failing with its own result, makes the other waiting sessions of its account fail with its reason
    // (servers ban an address that fails to log on again and again): it was refused at USER or PASS on each of its
    // starts, or its server refused its log-on for good (a 5xx reply) with no session of its account known to log on.
    bool failsItsAccount(const Entry& e, Refusal refusal) const
    {
        if (refusal != Refusal::Logon)
            return false;
        return e.logonRefusals >= kStarts || (logonRefusedFor5xx(*e.session) && accountNotKnownToLogOn(e));
    }

    // The other waiting sessions of `e`'s account fail at once, with its reason.
    void failAccount(const Entry& e, std::vector<Entry>* leaving,
                     std::vector<std::pair<std::shared_ptr<FTPSessionClass>, std::optional<QString>>>* answering)
    {
        const QString reason = e.session->HeldFailure();
        Host& host = e.host->second;
        for (auto w = waiting.begin(); w != waiting.end();) {
            if (w->second.account != e.account) {
                ++w;
                continue;
            }
            if (host.first == w->second.order)
                host.first = 0;
            answering->emplace_back(w->second.session, reason);
            leaving->push_back(std::move(w->second));
            w = waiting.erase(w);
        }
    }

    // Starts what waits once the pause ending at `at` is over; one timer for the earliest of the pauses.
    void schedulePauseEnd(Clock::time_point at, Clock::time_point now)
    {
        if (pauseEndQueued && *pauseEndQueued <= at)
            return;
        pauseEndQueued = at;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - now);
        std::weak_ptr<State> weak = weak_from_this();
        QTimer::singleShot(int(std::max<qint64>(1, wait.count())), Qt::PreciseTimer, [weak, at] {
            if (auto state = weak.lock()) {
                if (state->pauseEndQueued == at)
                    state->pauseEndQueued.reset();
                state->drain();
            }
        });
    }

    // The next sessions start from the event loop, never inside the handler that ended one.
    void scheduleDrain()
    {
        if (drainQueued)
            return;
        drainQueued = true;
        std::weak_ptr<State> weak = weak_from_this();
        QTimer::singleShot(0, [weak] {
            if (auto state = weak.lock()) {
                state->drainQueued = false;
                state->drain();
            }
        });
    }
};

QString RemoteFileKey(const FTPSessionClass& session, const QString& name)
{
    return hostKey(session) + QLatin1Char('\n') + session.ServerUserID + QLatin1Char('\n') +
           NormaliseServerPath(session.ServerDirectory) + QLatin1Char('\n') + name;
}

SessionQueue::SessionQueue(int perServer, int total) : m_state(std::make_shared<State>())
{
    m_state->perServer = qMax(1, perServer);
    m_state->total = qMax(1, total);
}

SessionQueue::~SessionQueue() = default;

void SessionQueue::Start(std::shared_ptr<FTPSessionClass> session, Launcher launch, StartGate gate)
{
    if (!session || !launch)
        return;
    m_state->add(std::move(session), launch, std::move(gate));
    m_state->drain();
}

std::vector<std::shared_ptr<FTPSessionClass>> SessionQueue::DropWaiting()
{
    std::vector<std::shared_ptr<FTPSessionClass>> dropped;
    for (auto& [order, entry] : m_state->waiting) {
        m_state->forget(entry);
        dropped.push_back(std::move(entry.session));
    }
    m_state->waiting.clear();
    return dropped;
}

void SessionQueue::SetTryObserver(TryObserver observer)
{
    m_state->observer = std::move(observer);
}

int SessionQueue::Running() const
{
    return m_state->running;
}

int SessionQueue::Waiting() const
{
    return int(m_state->waiting.size());
}

} // namespace ftp
