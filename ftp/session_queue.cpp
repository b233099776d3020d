#include "ftp/session_queue.h"

#include "ftp/ftp_session.h"
#include "ftp/reply.h"
#include "ftp/server_paths.h"
#include "ftp/session_queue_policy.h"

#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace ftp {

namespace {

using Clock = queuepolicy::Clock;
using Hold = queuepolicy::Hold;
using Cause = queuepolicy::Cause;
using Refusal = queuepolicy::Refusal;

// Sessions to the same address and port reach one server, whose limit per client counts them all.
QString hostKey(const FTPSessionClass& session)
{
    return session.ServerAddress.toLower() + QLatin1Char('\n') + QString::number(session.CommandPort);
}

int inMs(Clock::duration d)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Whether the held failure is the server's 5xx answer to the command of the step it stands at.
bool heldFor5xx(const FTPSessionClass& session)
{
    const QString failure = session.HeldFailure();
    const QLatin1String prefix("Error: ");
    if (!failure.startsWith(prefix))
        return false;
    const int code = ftpreply::ReplyCode(failure.mid(prefix.size()));
    return code >= 500 && code <= 599;
}

// How a try that had not logged on failed, if it did.
std::optional<Refusal> refusalOf(const FTPSessionClass& session)
{
    if (!session.HasHeldFailure())
        return std::nullopt;
    if (session.RunCut() == FTPSessionClass::Cut::TimedOut)
        return Refusal::TimedOut;
    // The socket's code for a connection refused or a host not reached, which no server took.
    if (session.HeldFailure() == QLatin1String("Error: 103"))
        return Refusal::Unreachable;
    const QString step = session.GetCurrentFTPStep();
    if (heldFor5xx(session) && step.compare(QLatin1String("USER"), Qt::CaseInsensitive) == 0)
        return Refusal::UserRefused;
    if (heldFor5xx(session) && step.compare(QLatin1String("PASS"), Qt::CaseInsensitive) == 0)
        return Refusal::PasswordRefused;
    return Refusal::TurnedAway;
}

} // namespace

struct SessionQueue::State : std::enable_shared_from_this<State>
{
    using Host = queuepolicy::Server;
    using Account = queuepolicy::Account;
    using HostRef = std::map<QString, Host>::iterator;
    using AccountRef = std::map<QString, Account>::iterator;

    struct Entry
    {
        quint64 order = 0; // the place in which it was handed over
        std::shared_ptr<FTPSessionClass> session;
        Launcher launch = nullptr;
        HostRef host;
        AccountRef account;
        QStringList files; // the remote files it writes
        bool again = false; // refused before log-on: waits to start again
        bool loggedOn = false; // its try in progress has logged on
        // What its earlier tries made of a 5xx answer to USER or PASS, and the limit that such an answer set (which
        // goes again if its log-on turns out refused).
        bool logOnRefusalTakenForLimit = false;
        bool logOnRefusalTakenForLateCount = false;
        bool userFullTakenForOwnSessions = false;
        std::optional<int> logOnLimit;
        // What held as its try in progress started, and whether it waited for the gap (then that gap).
        queuepolicy::TryStart start;
        bool heldForGap = false;
        Clock::duration gapBefore = Clock::duration::zero();
        StartGate gate;
        std::shared_ptr<void> held; // what the gate gave it, while it runs
    };

    // The sessions waiting to start, by the order they were handed over in, and the same orders account by account:
    // a walk that starts sessions visits each account from its earliest session, so that a run of many uploads to
    // full accounts costs nothing per session waiting. Each account counts its sessions waiting to start again.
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
            if (e.again)
                ++e.account->second.waitingAgain;
            m_entries.emplace(order, std::move(e));
        }
        iterator erase(iterator it)
        {
            Account& account = it->second.account->second;
            if (it->second.again)
                --account.waitingAgain;
            auto orders = m_byAccount.find(&account);
            orders->second.erase(it->first);
            if (orders->second.empty())
                m_byAccount.erase(orders);
            return m_entries.erase(it);
        }

    private:
        std::map<quint64, Entry> m_entries;
        std::map<const Account*, Orders> m_byAccount;
    };

    // Sessions that leave the queue as a try ends, and how those of them that answer do: with their held reports, or
    // (a reason given) failing with that reason.
    struct Leaving
    {
        std::vector<Entry> entries;
        std::vector<std::pair<std::shared_ptr<FTPSessionClass>, std::optional<QString>>> answers;
    };

    // One walk over the waiting sessions.
    struct Walk
    {
        Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> wakeAt; // when the earliest hold ends
        // Files of waiting sessions that do not start now, which later sessions that write them wait for.
        std::set<QString> passedOver;
        std::vector<WaitingSessions::iterator> taken;
        std::vector<Entry> starting;
        std::vector<Entry> sentAway; // by their gates
    };
    // What a walk made of one waiting session.
    enum class Step { Taken, PassedOver, AccountWaits, ServerWaits };

    int perServer = kPerServer;
    int total = kTotal;
    int running = 0;
    quint64 handedOver = 0;
    bool drainQueued = false;
    std::optional<Clock::time_point> wakeQueued; // when the pending timer for a hold's end fires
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
        const QString account = host + QLatin1Char('\n') + session->ServerUserID + QLatin1Char('\n') +
                                session->ServerPassword;
        e.host = hosts.try_emplace(host).first;
        e.account = accounts.try_emplace(account).first;
        e.account->second.key = account;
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

    bool writesBusyFile(const Entry& e, const std::set<QString>& passedOver) const
    {
        return std::any_of(e.files.begin(), e.files.end(),
                           [&](const QString& file) { return writing.count(file) > 0 || passedOver.count(file) > 0; });
    }

    // Asks `e`'s gate, if it has one, whether it starts now. When it is shut, the queue walks again kGateRetry from
    // now at the latest, and asks it again then or when its turn comes before.
    StartGate::Answer passGate(Entry& e, Walk& walk)
    {
        if (!e.gate)
            return StartGate::Answer::Open;
        StartGate::Verdict verdict = e.gate.Try(*e.session);
        if (verdict.answer == StartGate::Answer::Shut) {
            const Clock::time_point again = walk.now + kGateRetry;
            walk.wakeAt = std::min(walk.wakeAt.value_or(again), again);
        }
        e.held = std::move(verdict.held);
        return verdict.answer;
    }

    // Whether the waiting session at `it` starts now: by its server's and account's rules, one writer per remote file
    // (it waits for the sessions handed over before it that write one of its files) and its gate (a shut gate takes
    // no place, and its files stay with it: the next open session to its server may start meanwhile).
    Step consider(WaitingSessions::iterator it, Walk& walk)
    {
        Entry& e = it->second;
        Host& host = e.host->second;
        switch (queuepolicy::HoldOf(host, e.account->second, e.again, perServer, walk.now, &walk.wakeAt)) {
        case Hold::AccountFull:
            return Step::AccountWaits;
        case Hold::Gap:
            e.heldForGap = true;
            e.gapBefore = host.gap;
            return Step::ServerWaits;
        case Hold::ServerFull:
        case Hold::Retrying:
            return Step::ServerWaits;
        case Hold::ThisOne:
            walk.passedOver.insert(e.files.begin(), e.files.end());
            return Step::PassedOver;
        case Hold::None:
            break;
        }
        if (writesBusyFile(e, walk.passedOver)) {
            walk.passedOver.insert(e.files.begin(), e.files.end());
            return Step::PassedOver;
        }
        const StartGate::Answer answer = passGate(e, walk);
        if (answer == StartGate::Answer::Shut) {
            walk.passedOver.insert(e.files.begin(), e.files.end());
            return Step::PassedOver;
        }
        walk.taken.push_back(it);
        if (answer == StartGate::Answer::Leave) {
            walk.sentAway.push_back(std::move(e));
            return Step::Taken;
        }
        e.start = queuepolicy::StartTry(host, e.account->second, walk.now);
        ++running;
        ++e.account->second.running;
        for (const QString& file : e.files)
            ++writing[file];
        walk.starting.push_back(std::move(e));
        return Step::Taken;
    }

    // Starts waiting sessions while there is room, the earliest handed over first (a refused one keeps its place in
    // that order, so it starts again before later ones). Each account is walked from its earliest session, all of
    // them in one merged order; an account or server that cannot take one more stays so for the rest of the walk.
    void drain()
    {
        Walk walk;
        for (auto& host : hosts)
            queuepolicy::ForgetOldPlaces(host.second, walk.now);
        struct Cursor
        {
            WaitingSessions::Orders::const_iterator next, end;
        };
        std::vector<Cursor> cursors;
        for (const auto& byAccount : waiting.byAccount())
            cursors.push_back({byAccount.second.begin(), byAccount.second.end()});
        std::set<const Host*> closedServers;
        while (running < total) {
            Cursor* earliest = nullptr;
            for (Cursor& c : cursors)
                if (c.next != c.end && (!earliest || *c.next < *earliest->next))
                    earliest = &c;
            if (!earliest)
                break;
            const auto it = waiting.find(*earliest->next);
            if (closedServers.count(&it->second.host->second) > 0) {
                earliest->next = earliest->end;
                continue;
            }
            const Step step = consider(it, walk);
            if (step == Step::ServerWaits)
                closedServers.insert(&it->second.host->second);
            if (step == Step::AccountWaits || step == Step::ServerWaits)
                earliest->next = earliest->end;
            else
                ++earliest->next;
        }
        // Out of the waiting sessions only now: the account orders that the cursors walk stay as they were.
        for (const auto& it : walk.taken)
            waiting.erase(it);
        for (const Entry& e : walk.sentAway)
            forget(e);
        if (walk.wakeAt)
            scheduleWake(*walk.wakeAt, walk.now);
        if (!walk.starting.empty())
            noteBesideOnTheirWay(walk.starting);
        for (Entry& e : walk.starting)
            launch(std::move(e));
        for (Entry& e : walk.sentAway)
            if (e.gate.Left)
                e.gate.Left(*e.session);
    }

    // Sessions started or logged on: each try still on its way to its log-on counts those beside it (those of
    // `starting` too).
    void noteBesideOnTheirWay(std::span<Entry> starting = {})
    {
        for (auto& a : active)
            if (!a.second.loggedOn)
                queuepolicy::BesideOnItsWay(a.second.host->second, a.second.account->second, a.second.start);
        for (Entry& e : starting)
            queuepolicy::BesideOnItsWay(e.host->second, e.account->second, e.start);
    }

    void launch(Entry e)
    {
        e.again = false;
        e.loggedOn = false;
        const std::shared_ptr<FTPSessionClass> session = e.session;
        const Launcher launcher = e.launch;
        const quint64 order = e.order;
        active.emplace(order, std::move(e));
        std::weak_ptr<State> weak = weak_from_this();
        session->RunEnded = [weak, order] {
            if (auto state = weak.lock())
                state->ended(order);
        };
        session->RunLoggedOn = [weak, order] {
            if (auto state = weak.lock())
                state->loggedOn(order);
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

    // A running session logged on: its account may run more sessions, a server waited for takes sessions again, and
    // those waiting to start again may.
    void loggedOn(quint64 order)
    {
        const auto it = active.find(order);
        if (it == active.end())
            return;
        it->second.loggedOn = true;
        queuepolicy::OnLoggedOn(it->second.host->second, it->second.account->second, it->second.start, Clock::now());
        noteBesideOnTheirWay();
        if (!waiting.empty())
            scheduleDrain();
    }

    // The session no longer counts as running, and lets go what its gate gave it.
    void stopRunning(Entry& e)
    {
        e.held.reset();
        e.session->RunLoggedOn = nullptr;
        --running;
        queuepolicy::OnStopped(e.host->second, e.account->second, e.loggedOn);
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

    // The session fails with the held result of its try, and the waiting sessions for which `which` holds fail at once
    // with its reason, without connecting.
    template <class Which> void failWith(Entry&& e, const Which& which, Leaving& leaving)
    {
        const QString reason = e.session->HeldFailure();
        leaving.answers.emplace_back(e.session, std::nullopt);
        leaving.entries.push_back(std::move(e));
        for (auto w = waiting.begin(); w != waiting.end();) {
            if (!which(w->second)) {
                ++w;
                continue;
            }
            leaving.answers.emplace_back(w->second.session, reason);
            leaving.entries.push_back(std::move(w->second));
            w = waiting.erase(w);
        }
    }

    void startAgain(Entry&& e)
    {
        e.again = true;
        waiting.emplace(e.order, std::move(e));
    }

    // What follows a try refused before its log-on: its cause's action (ftp/session_queue_policy.h).
    void refused(Entry&& e, Refusal refusal, Clock::time_point now, TryRecord& record, Leaving& leaving)
    {
        Host& host = e.host->second;
        queuepolicy::RefusedTry refusedTry;
        refusedTry.refusal = refusal;
        refusedTry.start = e.start;
        if (queuepolicy::RefusedAtLogOn(refusedTry))
            refusedTry.says = queuepolicy::SaysOf(e.session->HeldFailure());
        refusedTry.logOnRefusalTakenForLimit = e.logOnRefusalTakenForLimit;
        refusedTry.logOnRefusalTakenForLateCount = e.logOnRefusalTakenForLateCount;
        refusedTry.userFullTakenForOwnSessions = e.userFullTakenForOwnSessions;
        refusedTry.timeout = std::chrono::milliseconds(e.session->EffectiveTimeout());
        // What this try made of a log-on refused in words that say nothing, for the session's further tries.
        const bool saidNothing =
            queuepolicy::RefusedAtLogOn(refusedTry) && refusedTry.says == queuepolicy::Says::Nothing;
        const Cause cause = queuepolicy::CauseOf(host, e.account->second, refusedTry);
        record.cause = cause;
        const HostRef hostRef = e.host;
        const AccountRef accountRef = e.account;
        switch (cause) {
        case Cause::OwnSessionsFill:
            if (const std::optional<int> limit =
                    queuepolicy::OnOwnSessionsFill(host, e.account->second, refusedTry, now))
                e.logOnLimit = limit;
            e.logOnRefusalTakenForLimit = e.logOnRefusalTakenForLimit || saidNothing;
            e.userFullTakenForOwnSessions = e.userFullTakenForOwnSessions ||
                                            (refusedTry.says == queuepolicy::Says::UserFull &&
                                             refusedTry.start.mostOwnLoggedOn == 0);
            return startAgain(std::move(e));
        case Cause::PlaceFreedLate:
            queuepolicy::OnPlaceFreedLate(host, refusedTry, now);
            e.logOnRefusalTakenForLateCount = e.logOnRefusalTakenForLateCount || saidNothing;
            return startAgain(std::move(e));
        case Cause::LogOnRefused:
            if (e.logOnLimit)
                queuepolicy::LogOnLimitWithdrawn(host, *e.logOnLimit);
            // The server took the session and we closed it: its place frees as any session's.
            if (e.session->RunCut() == FTPSessionClass::Cut::None)
                queuepolicy::OnEnd(host, now);
            return failWith(std::move(e), [&](const Entry& w) { return w.account == accountRef; }, leaving);
        case Cause::ServerRefuses:
            switch (queuepolicy::OnServerRefuses(host, refusedTry, now)) {
            case queuepolicy::Waiting::Goes:
                return startAgain(std::move(e));
            case queuepolicy::Waiting::EndedForThisOne:
                return failWith(
                    std::move(e), [](const Entry&) { return false; }, leaving);
            case queuepolicy::Waiting::Ended:
                return failWith(
                    std::move(e), [&](const Entry& w) { return w.host == hostRef; }, leaving);
            }
        }
    }

    void ended(quint64 order)
    {
        auto it = active.find(order);
        if (it == active.end())
            return;
        Entry e = std::move(it->second);
        active.erase(it);
        stopRunning(e);
        Host& host = e.host->second;
        const Clock::time_point now = Clock::now();
        queuepolicy::ForgetOldPlaces(host, now);

        Leaving leaving;
        TryRecord record;
        record.session = e.session.get();
        record.heldForGap = e.heldForGap;
        record.gapBeforeMs = e.heldForGap ? inMs(e.gapBefore) : 0;
        record.intoFreedPlace = e.start.intoPlaceJustLeft;
        record.othersRunning = e.start.othersRunning;
        e.heldForGap = false;
        const std::optional<Refusal> refusal = refusalOf(*e.session);
        record.refused = refusal.has_value();
        if (!refusal) {
            // A session cut by a reset, a close or a time-out frees no place that a start could take at once.
            if (e.session->RunCut() != FTPSessionClass::Cut::None)
                queuepolicy::OnCut(host, now);
            else if (e.session->LoggedOn())
                queuepolicy::OnEnd(host, now);
            leaving.entries.push_back(std::move(e));
        } else {
            refused(std::move(e), *refusal, now, record, leaving);
        }
        record.gapAfterMs = inMs(host.gap);
        record.limitAfter = host.limit;
        for (const Entry& gone : leaving.entries)
            forget(gone);
        if (!waiting.empty())
            scheduleDrain();
        if (observer)
            observer(record);
        // Last, with the queue in order: a receiver may hand over further sessions.
        for (const auto& answer : leaving.answers) {
            if (!answer.second)
                answer.first->DeliverHeldReports();
            else if (answer.first->FTPStatusInstance)
                answer.first->FTPStatusInstance->Error_FTP(*answer.second);
        }
    }

    // Walks again at `at`, when a hold ends; one timer for the earliest of them.
    void scheduleWake(Clock::time_point at, Clock::time_point now)
    {
        if (wakeQueued && *wakeQueued <= at)
            return;
        wakeQueued = at;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - now);
        std::weak_ptr<State> weak = weak_from_this();
        QTimer::singleShot(int(std::max<qint64>(1, wait.count())), Qt::PreciseTimer, [weak, at] {
            if (auto state = weak.lock()) {
                if (state->wakeQueued == at)
                    state->wakeQueued.reset();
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
    for (auto it = m_state->waiting.begin(); it != m_state->waiting.end();) {
        State::Entry e = std::move(it->second);
        it = m_state->waiting.erase(it);
        m_state->forget(e);
        dropped.push_back(std::move(e.session));
    }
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
