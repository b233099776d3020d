#include "ftp/session_queue.h"

#include "ftp/ftp_session.h"
#include "ftp/server_paths.h"

#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <vector>

namespace ftp {

namespace {

// Sessions to the same address and port reach one server, whose limit per client counts them all.
QString hostKey(const FTPSessionClass& session)
{
    return session.ServerAddress.toLower() + QLatin1Char('\n') + QString::number(session.CommandPort);
}

} // namespace

struct SessionQueue::State : std::enable_shared_from_this<State>
{
    struct Host
    {
        int running = 0;
        int limit = INT_MAX;   // lowered by sessions refused before their log-on
        bool loggedOn = false; // a session that ended had logged on
        int sessions = 0;      // running and waiting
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
        QStringList files; // the remote files it writes
        int starts = 0;
        bool again = false; // failed before log-on: starts again once a session to its server has logged on
    };

    int perServer = kPerServer;
    int total = kTotal;
    int running = 0;
    quint64 handedOver = 0;
    bool drainQueued = false;
    std::map<quint64, Entry> waiting; // by the order they were handed over in
    std::map<quint64, Entry> active;
    std::map<QString, Host> hosts;
    std::map<QString, Account> accounts;
    std::map<QString, int> writing; // remote files that running sessions write

    void add(std::shared_ptr<FTPSessionClass> session, Launcher launch)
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
        waiting.emplace(e.order, std::move(e));
    }

    bool hasLoggedOn(HostRef host) const
    {
        if (host->second.loggedOn)
            return true;
        return std::any_of(active.begin(), active.end(),
                           [host](const auto& a) { return a.second.host == host && a.second.session->LoggedOn(); });
    }

    bool writesBusyFile(const Entry& e, const std::set<QString>& passedOver) const
    {
        return std::any_of(e.files.begin(), e.files.end(),
                           [&](const QString& file) { return writing.count(file) > 0 || passedOver.count(file) > 0; });
    }

    // Starts waiting sessions, the earliest handed over first, while there is room.
    void drain()
    {
        std::vector<Entry> starting;
        std::set<QString> passedOver; // files of waiting sessions that do not start now, which later ones wait for
        for (auto it = waiting.begin(); it != waiting.end() && running < total;) {
            Entry& e = it->second;
            // A full account or server stays full for the rest of this walk, and only sessions to it share its files.
            if (e.account->second.running >= perServer || e.host->second.running >= e.host->second.limit) {
                ++it;
                continue;
            }
            if ((e.again && !hasLoggedOn(e.host)) || writesBusyFile(e, passedOver)) {
                passedOver.insert(e.files.begin(), e.files.end());
                ++it;
                continue;
            }
            ++running;
            ++e.host->second.running;
            ++e.account->second.running;
            for (const QString& file : e.files)
                ++writing[file];
            starting.push_back(std::move(e));
            it = waiting.erase(it);
        }
        for (Entry& e : starting)
            launch(std::move(e));
    }

    void launch(Entry e)
    {
        ++e.starts;
        e.again = false;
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

    // The session no longer counts as running.
    void stopRunning(const Entry& e)
    {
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
            host.loggedOn = true;

        std::vector<Entry> leaving;                              // sessions that leave the queue now
        std::vector<std::shared_ptr<FTPSessionClass>> answering; // those of them whose held failure is their answer
        if (e.session->HasHeldFailure() && e.starts < kStarts && host.running > 0) {
            // Refused before log-on while others to its server run: the server allows no more than those.
            host.limit = std::min(host.limit, std::max(1, host.running));
            e.again = true;
            waiting.emplace(e.order, std::move(e));
        } else {
            if (e.session->HasHeldFailure())
                answering.push_back(e.session);
            leaving.push_back(std::move(e));
        }
        if (host.running == 0 && !host.loggedOn) {
            // Every session to the server ended without logging on: those refused fail with their own results, and
            // the lowered limit, which no session that logged on bore out, goes.
            for (auto w = waiting.begin(); w != waiting.end();) {
                if (w->second.host == hostRef && w->second.again) {
                    answering.push_back(w->second.session);
                    leaving.push_back(std::move(w->second));
                    w = waiting.erase(w);
                } else {
                    ++w;
                }
            }
            host.limit = INT_MAX;
        }
        for (const Entry& gone : leaving)
            forget(gone);
        if (!waiting.empty())
            scheduleDrain();
        // Last, with the queue in order: a receiver may hand over further sessions.
        for (const auto& session : answering)
            session->DeliverHeldReports();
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

void SessionQueue::Start(std::shared_ptr<FTPSessionClass> session, Launcher launch)
{
    if (!session || !launch)
        return;
    m_state->add(std::move(session), launch);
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

int SessionQueue::Running() const
{
    return m_state->running;
}

int SessionQueue::Waiting() const
{
    return int(m_state->waiting.size());
}

} // namespace ftp
