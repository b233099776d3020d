#include "ftp/session_queue.h"

#include "ftp/ftp_session.h"
#include "ftp/reply.h"
#include "ftp/server_paths.h"
#include "ftp/session_queue_policy.h"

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

using Clock = queuepolicy::Clock;
using Hold = queuepolicy::Hold;
using Outcome = queuepolicy::Outcome;

// Sessions to the same address and port reach one server, whose limit per client counts them all.
QString hostKey(const FTPSessionClass& session)
{
    return session.ServerAddress.toLower() + QLatin1Char('\n') + QString::number(session.CommandPort);
}

int inMs(Clock::duration d)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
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
        queuepolicy::Starts starts;
        bool again = false; // refused before log-on: waits to start again
        // How its try in progress started: within a second of a try's end to its server, with as many running there
        // as the server's lowered limit allows, beside other sessions to it, after waiting for the server's pause
        // (then that pause).
        bool nearEnd = false;
        bool atLimit = false;
        bool othersAtStart = false;
        bool heldForPause = false;
        Clock::duration pauseBefore = Clock::duration::zero();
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
        std::set<quint64> asked;             // the refused sessions that start first, asked before the walk
        std::set<const Host*> closedServers; // servers whose first session cannot start now
        std::vector<WaitingSessions::iterator> taken;
        std::vector<Entry> starting;
        std::vector<Entry> sentAway; // by their gates
    };
    // What a walk made of one waiting session.
    enum class Step { Taken, PassedOver, Shut, AccountWaits, ServerWaits };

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
        const QString account = host + QLatin1Char('\n') + session->ServerUserID;
        e.host = hosts.try_emplace(host).first;
        e.account = accounts.try_emplace(account).first;
        e.account->second.user = session->ServerUserID;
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
    // no place, and its files stay with it).
    Step consider(WaitingSessions::iterator it, Walk& walk)
    {
        Entry& e = it->second;
        Host& host = e.host->second;
        switch (queuepolicy::HoldOf(host, e.account->second, e.again, perServer, walk.now, &walk.wakeAt)) {
        case Hold::AccountFull:
            return Step::AccountWaits;
        case Hold::Paused:
            e.heldForPause = true;
            e.pauseBefore = host.pause;
            return Step::ServerWaits;
        case Hold::ServerFull:
        case Hold::Probing:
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
            return Step::Shut;
        }
        walk.taken.push_back(it);
        if (host.first == e.order)
            host.first = 0;
        if (answer == StartGate::Answer::Leave) {
            walk.sentAway.push_back(std::move(e));
            return Step::Taken;
        }
        ++running;
        ++host.running;
        ++e.account->second.running;
        for (const QString& file : e.files)
            ++writing[file];
        walk.starting.push_back(std::move(e));
        return Step::Taken;
    }

    // Starts waiting sessions while there is room: first, at each server, the session it refused when none ran
    // (it starts ahead of the others to its server, which wait while it cannot start; but a session waiting for its
    // gate never holds back the others: while its gate is shut the next one goes), then the others, the earliest
    // handed over first. Each account is walked from its earliest session, all of them in one merged order; an
    // account or server that cannot take one more stays so for the rest of the walk.
    void drain()
    {
        Walk walk;
        for (auto& [key, host] : hosts) {
            if (host.first == 0 || running >= total)
                continue;
            const auto it = waiting.find(host.first);
            if (it == waiting.end()) {
                host.first = 0;
                continue;
            }
            walk.asked.insert(host.first);
            const Step step = consider(it, walk);
            if (step != Step::Taken && step != Step::Shut)
                walk.closedServers.insert(&host);
        }
        struct Cursor
        {
            WaitingSessions::Orders::const_iterator next, end;
        };
        std::vector<Cursor> cursors;
        for (const auto& [account, orders] : waiting.byAccount())
            cursors.push_back({orders.begin(), orders.end()});
        while (running < total) {
            Cursor* earliest = nullptr;
            for (Cursor& c : cursors)
                if (c.next != c.end && (!earliest || *c.next < *earliest->next))
                    earliest = &c;
            if (!earliest)
                break;
            Cursor& cursor = *earliest;
            const auto it = waiting.find(*cursor.next);
            if (walk.asked.count(it->first) > 0) {
                ++cursor.next;
                continue;
            }
            if (walk.closedServers.count(&it->second.host->second) > 0) {
                cursor.next = cursor.end;
                continue;
            }
            const Step step = consider(it, walk);
            if (step == Step::AccountWaits || step == Step::ServerWaits)
                cursor.next = cursor.end;
            else
                ++cursor.next;
        }
        // Out of the waiting sessions only now: the account orders that the cursors walk stay as they were.
        for (const auto& it : walk.taken)
            waiting.erase(it);
        for (const Entry& e : walk.sentAway)
            forget(e);
        if (walk.wakeAt)
            scheduleWake(*walk.wakeAt, walk.now);
        for (Entry& e : walk.starting)
            launch(std::move(e));
        for (Entry& e : walk.sentAway)
            if (e.gate.Left)
                e.gate.Left(*e.session);
    }

    void launch(Entry e)
    {
        ++e.starts.used;
        e.again = false;
        const Host& host = e.host->second;
        e.nearEnd = queuepolicy::NearEnd(host, Clock::now());
        e.atLimit = host.limit != INT_MAX && host.running >= host.limit;
        e.othersAtStart = host.running > 1;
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

    // A running session logged on: its account may run more sessions, and those waiting to start again may.
    void loggedOn(quint64 order)
    {
        const auto it = active.find(order);
        if (it == active.end())
            return;
        it->second.host->second.loggedOnUsers.insert(it->second.account->second.user);
        if (!waiting.empty())
            scheduleDrain();
    }

    // The session no longer counts as running, and lets go what its gate gave it.
    void stopRunning(Entry& e)
    {
        e.held.reset();
        e.session->RunLoggedOn = nullptr;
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

    // The waiting sessions for which `which` holds leave the queue and fail at once: with `reason`, without
    // connecting, or (none given) with the held result of their last try.
    template <class Which> void failWaiting(const Which& which, const std::optional<QString>& reason, Leaving& leaving)
    {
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

    // Every session to `host` ended without logging on: those waiting to start again fail with their own results, each
    // as it would have alone (which may take the waiting sessions of its account with it).
    void failWaitingAgain(HostRef host, Leaving& leaving)
    {
        std::map<AccountRef::pointer, QString> accountsFailing; // with the reason
        for (auto& [order, w] : waiting) {
            const Refusal refusal = refusalOf(*w.session);
            if (w.host == host && w.again &&
                queuepolicy::FailsItsAccount(host->second, w.account->second, refusal == Refusal::Logon,
                                             refusal == Refusal::Logon && logonRefusedFor5xx(*w.session), w.starts))
                accountsFailing.emplace(&*w.account, w.session->HeldFailure());
        }
        failWaiting([&](const Entry& w) { return w.host == host && w.again; }, std::nullopt, leaving);
        for (const auto& [account, reason] : accountsFailing)
            failWaiting([&](const Entry& w) { return &*w.account == account; }, reason, leaving);
    }

    // What follows a try refused before its log-on, by the policy (ftp/session_queue_policy.h).
    void refused(Entry&& e, Refusal refusal, bool forGood, TryRecord& record, Leaving& leaving)
    {
        Host& host = e.host->second;
        const QString step = e.session->GetCurrentFTPStep();
        queuepolicy::RefusedTry refusedTry;
        refusedTry.order = e.order;
        refusedTry.atLogOn = refusal == Refusal::Logon;
        refusedTry.forGood = forGood;
        refusedTry.password = step.compare(QLatin1String("PASS"), Qt::CaseInsensitive) == 0;
        refusedTry.othersRun = host.running > 0 || e.othersAtStart;
        refusedTry.othersAtStart = e.othersAtStart;
        refusedTry.nearEnd = e.nearEnd;
        refusedTry.atLimit = e.atLimit;
        const Outcome outcome =
            queuepolicy::OnRefused(host, e.account->second, refusedTry, e.starts, &record.usedStart);
        if (outcome == Outcome::StartsAgain) {
            e.again = true;
            waiting.emplace(e.order, std::move(e));
            return;
        }
        const QString reason = e.session->HeldFailure();
        leaving.answers.emplace_back(e.session, std::nullopt);
        const AccountRef accountRef = e.account;
        leaving.entries.push_back(std::move(e));
        if (outcome == Outcome::FailsItsAccount)
            failWaiting([&](const Entry& w) { return w.account == accountRef; }, reason, leaving);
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
            host.loggedOnUsers.insert(e.account->second.user);

        Leaving leaving;
        const Refusal refusal = refusalOf(*e.session);
        const bool forGood = refusal == Refusal::Logon && logonRefusedFor5xx(*e.session);
        const QString reason = e.session->HeldFailure();
        TryRecord record;
        record.session = e.session.get();
        record.heldForPause = e.heldForPause;
        record.pauseBeforeMs = e.heldForPause ? inMs(e.pauseBefore) : 0;
        record.nearEnd = e.nearEnd;
        record.refused = refusal != Refusal::None;
        e.heldForPause = false;
        if (refusal == Refusal::None) {
            queuepolicy::OnThrough(host);
            leaving.entries.push_back(std::move(e));
        } else {
            refused(std::move(e), refusal, forGood, record, leaving);
        }
        host.lastEnd = Clock::now();
        if (host.running == 0 && !host.loggedOn()) {
            const bool refusedAll = refusal != Refusal::None && !forGood;
            if (queuepolicy::OnNoneLoggedOn(host, refusedAll, *host.lastEnd))
                failWaiting([&](const Entry& w) { return w.host == hostRef; }, reason, leaving);
            else
                failWaitingAgain(hostRef, leaving);
        }
        record.pauseAfterMs = inMs(host.pause);
        for (const Entry& gone : leaving.entries)
            forget(gone);
        if (!waiting.empty())
            scheduleDrain();
        if (observer)
            observer(record);
        // Last, with the queue in order: a receiver may hand over further sessions.
        for (const auto& [session, reason] : leaving.answers) {
            if (!reason)
                session->DeliverHeldReports();
            else if (session->FTPStatusInstance)
                session->FTPStatusInstance->Error_FTP(*reason);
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
