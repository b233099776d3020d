#include "ftp/session_queue.h"

#include "ftp/ftp_session.h"

#include <QTimer>
#include <deque>
#include <map>

namespace ftp {

namespace {

// Sessions to the same address, port and user name count against one server's limit.
QString serverKey(const FTPSessionClass& session)
{
    return session.ServerAddress.toLower() + QLatin1Char('\n') + QString::number(session.CommandPort) +
           QLatin1Char('\n') + session.ServerUserID;
}

} // namespace

struct SessionQueue::State : std::enable_shared_from_this<State>
{
    struct Waiting
    {
        quint64 order = 0; // the place in which it was handed over
        std::shared_ptr<FTPSessionClass> session;
        Launcher launch = nullptr;
    };
    struct Server
    {
        int running = 0;
        std::deque<Waiting> waiting;
    };

    int perServer = kPerServer;
    int total = kTotal;
    int running = 0;
    int waiting = 0;
    quint64 handedOver = 0;
    bool drainQueued = false;
    std::map<QString, Server> servers;

    // Starts waiting sessions, the earliest handed over first, while there is room.
    void drain()
    {
        while (running < total) {
            auto next = servers.end();
            for (auto it = servers.begin(); it != servers.end(); ++it)
                if (it->second.running < perServer && !it->second.waiting.empty() &&
                    (next == servers.end() || it->second.waiting.front().order < next->second.waiting.front().order))
                    next = it;
            if (next == servers.end())
                return;
            Waiting w = std::move(next->second.waiting.front());
            next->second.waiting.pop_front();
            --waiting;
            launch(next->first, std::move(w));
        }
    }

    void launch(QString key, Waiting w)
    {
        ++running;
        ++servers[key].running;
        std::weak_ptr<State> weak = weak_from_this();
        w.session->RunEnded = [weak, key] {
            if (auto state = weak.lock())
                state->ended(key);
        };
        const quint64 before = w.session->CurrentRun();
        (w.session.get()->*w.launch)();
        if (w.session->CurrentRun() == before && w.session->RunEnded) {
            // The launcher started no run, so no end will come.
            w.session->RunEnded = nullptr;
            ended(key);
        }
    }

    void ended(const QString& key)
    {
        --running;
        auto it = servers.find(key);
        if (it != servers.end() && --it->second.running <= 0 && it->second.waiting.empty())
            servers.erase(it);
        // The next sessions start from the event loop, never inside the handler that ended this one.
        if (waiting == 0 || drainQueued)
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
    const QString key = serverKey(*session);
    m_state->servers[key].waiting.push_back({++m_state->handedOver, std::move(session), launch});
    ++m_state->waiting;
    m_state->drain();
}

int SessionQueue::Running() const
{
    return m_state->running;
}

int SessionQueue::Waiting() const
{
    return m_state->waiting;
}

} // namespace ftp
