/*
 * Builds lists of uploads, sends a list through a session queue or through curl processes, and
 * judges the outcome from three sides: what the client reported, what lies in the users' homes
 * afterwards and how far the server's counters moved. The calendars are written once, on
 * construction, and uploads() picks from them. Its list can go to runQueue() and runCurl() alike,
 * so both can be measured on the same work. The two share a run counter that names a fresh folder
 * for each run, so files left by an earlier run are not counted again.
 */
#include "bench/ftp/forking_passes.h"

#include "bench/support/calendar_text.h"
#include "bench/support/peer_process.h"
#include "bench/support/queued_pass.h"
#include "ftp/session_queue.h"
#include "support/ftp_helpers.h"
#include "support/recording_status.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <set>

using benchsupport::ForkingFtpServer;
using namespace testsupport;

namespace sessionlimits {

namespace {

constexpr int kCalendarSize = 50 * 1024;
constexpr int kTimeoutSeconds = 60; // each upload's

// What the server's log counted during a run, from its counts before it (-1: it keeps no such log).
int since(int now, int before)
{
    // Without this test, -1 before and -1 after would give 0, which reads as a server that refused
    // nothing.
    return before < 0 ? -1 : now - before;
}

QString causeName(int cause)
{
    using ftp::queuepolicy::Cause;
    switch (Cause(cause)) {
    case Cause::OwnSessionsFill:
        return QStringLiteral("own sessions fill");
    case Cause::PlaceFreedLate:
        return QStringLiteral("place freed late");
    case Cause::LogOnRefused:
        return QStringLiteral("log-on refused");
    case Cause::ServerRefuses:
        return QStringLiteral("server refuses");
    default:
        return QStringLiteral("cause %1").arg(cause);
    }
}

} // namespace

QString CausesText(const std::vector<Run>& runs)
{
    // Runs with {1: 2} and {1: 3, 4: 1} add up to {1: 5, 4: 1}; the map keeps the text in order of
    // the cause's number, whichever run met a cause first.
    std::map<int, int> all;
    for (const Run& r : runs)
        for (const auto& [cause, count] : r.causes)
            all[cause] += count;
    QStringList parts;
    for (const auto& [cause, count] : all)
        parts << QStringLiteral("%1 %2").arg(causeName(cause)).arg(count);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

std::vector<double> TimesOf(const std::vector<Run>& runs)
{
    std::vector<double> times;
    for (const Run& r : runs)
        times.push_back(r.seconds);
    return times;
}

// Keeps a reference to `account`, not a copy, so the account has to outlive this object.
ForkingPasses::ForkingPasses(const benchsupport::FtpBenchAccount& account, int calendars) : m_account(account)
{
    for (int i = 0; i < calendars; ++i) {
        const QString name = QStringLiteral("cal%1.ics").arg(i, 3, 10, QLatin1Char('0'));
        writeFile(localPath(name), benchsupport::CalendarText(i, kCalendarSize));
        m_names << name;
    }
}

std::vector<Upload> ForkingPasses::uploads(int count, int configurations, bool userPerConfiguration,
                                           bool takingTurns) const
{
    // Rounded up, so that a count that does not divide evenly still gets its last calendar: 7
    // uploads by 3 configurations take (7 + 2) / 3 = 3 calendars. A count beyond what the
    // calendars can fill yields a shorter list, without an error. `configurations` must not be 0.
    const int calendars = std::min(int(m_names.size()), (count + configurations - 1) / configurations);
    const auto upload = [&](int c, int i) { return Upload{c, m_names[i], userPerConfiguration ? c - 1 : 0, false}; };
    std::vector<Upload> list;
    if (takingTurns) {
        for (int i = 0; i < calendars; ++i)
            for (int c = 1; c <= configurations; ++c)
                list.push_back(upload(c, i));
    } else {
        for (int c = 1; c <= configurations; ++c)
            for (int i = 0; i < calendars; ++i)
                list.push_back(upload(c, i));
    }
    // The last calendar's uploads that `count` leaves out, wherever they fall.
    for (int excess = int(list.size()) - count; excess > 0; --excess) {
        // Searching from the back drops the highest configuration first in both orders. With 3
        // calendars, 3 configurations and a count of 7, the list starts with 9 uploads; the last
        // calendar loses configuration 3, then 2, and keeps 1.
        const auto last =
            std::find_if(list.rbegin(), list.rend(), [&](const Upload& u) { return u.name == m_names[calendars - 1]; });
        // A reverse iterator's base() is the element after the one it refers to, so it is moved on
        // by one before erase() gets the upload that was found.
        list.erase(std::next(last).base());
    }
    return list;
}

QString ForkingPasses::newRunFolder(const std::vector<Upload>& sent)
{
    const QString folder = QStringLiteral("run%1").arg(++m_runs);
    // Keyed by user and configuration together: the same configuration number under two users
    // means two folders, in two homes.
    std::set<std::pair<int, int>> made;
    for (const Upload& u : sent)
        if (made.insert({u.user, u.configuration}).second)
            m_account.makeFolder(folder + QStringLiteral("/c%1").arg(u.configuration), u.user);
    return QLatin1Char('/') + folder;
}

int ForkingPasses::delivered(const QString& runFolder, const std::vector<Upload>& sent) const
{
    int n = 0;
    for (const Upload& u : sent) {
        // Read from the user's home on disk, not fetched back over FTP, so the check opens no
        // session that would count towards the server's limit.
        const QString path = m_account.home(u.user) + runFolder + QStringLiteral("/c%1/").arg(u.configuration) + u.name;
        n += readFile(path) == readFile(localPath(u.name)) ? 1 : 0;
    }
    return n;
}

Run ForkingPasses::runQueue(const ForkingFtpServer& server, const std::vector<Upload>& sent, ftp::SessionQueue& queue)
{
    Run run;
    const QString runFolder = newRunFolder(sent);
    // Both counters are read before the first upload, as only their growth belongs to this run.
    const int refusedBefore = server.refusals();
    const int failedBefore = server.failedLogOns();
    queue.SetTryObserver([&run](const ftp::SessionQueue::TryRecord& r) {
        ++run.tries;
        if (r.refused) {
            ++run.queueRefused;
            ++run.causes[int(r.cause)];
        }
    });
    std::vector<std::shared_ptr<FTPSessionClass>> sessions;
    for (const Upload& u : sent) {
        const QString password = u.wrongPassword ? m_account.wrongPassword() : m_account.password(u.user);
        auto s = makeFtpSession(server.port(), m_account.user(u.user), password, u.name);
        s->SetServerDirectoryPathName(runFolder + QStringLiteral("/c%1/").arg(u.configuration));
        s->SetLocalFolderItem(localPath(u.name));
        s->SetTimeoutSeconds(kTimeoutSeconds);
        sessions.push_back(s);
    }
    const bool anyWrong = std::any_of(sent.begin(), sent.end(), [](const Upload& u) { return u.wrongPassword; });
    const benchsupport::QueuedPass pass = benchsupport::RunQueuedPass(queue, sessions, server.name(), !anyWrong);
    // The observer holds a reference to the local `run`, so it must be gone before this method
    // returns; the queue belongs to the caller and may be used again.
    queue.SetTryObserver(nullptr);
    run.seconds = pass.seconds;
    run.delivered = delivered(runFolder, sent);
    int good = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        // sessions[i] was made from sent[i], so the two lists must keep the same order and length.
        const RecordingStatus& r = recorderOf(*sessions[i]);
        // Exactly one success and no error counts as good; an upload that never answered is a
        // failure too.
        const bool failed = !r.errors.isEmpty() || r.successes.size() != 1;
        if (sent[i].wrongPassword) {
            run.wrongFailed += failed ? 1 : 0;
            continue;
        }
        ++good;
        if (failed && run.goodFailed++ == 0)
            run.firstError = r.errors.isEmpty() ? QStringLiteral("no answer") : r.errors.front();
    }
    // With a wrong password in the list, failures are expected, so the pass's own verdict is set
    // aside and the counts decide. For 10 uploads, 2 of them with a wrong password, 8 must have
    // arrived and 2 must have failed. delivered() looks at all 10, so a file that arrived despite
    // its wrong password makes 9 and fails the run.
    run.ok = (anyWrong || pass.ok) && run.goodFailed == 0 && run.delivered == good &&
             run.wrongFailed == int(sent.size()) - good;
    if (anyWrong && run.goodFailed > 0)
        std::fprintf(stderr, "%s: an upload failed: %s\n", qPrintable(server.name()), qPrintable(run.firstError));
    run.serverRefused = since(server.refusals(), refusedBefore);
    run.failedLogOns = since(server.failedLogOns(), failedBefore);
    return run;
}

Run ForkingPasses::runCurl(const ForkingFtpServer& server, const std::vector<Upload>& sent, int atOnce)
{
    Run run;
    // The uploads with the right password, and the first with a wrong one in its place among them.
    std::vector<Upload> good, tried;
    for (const Upload& u : sent) {
        // Looks for an earlier wrong one in `tried`: from good A, wrong B, wrong C, good D,
        // `tried` becomes A, B, D and `good` becomes A, D.
        const bool firstWrong = u.wrongPassword && std::none_of(tried.begin(), tried.end(),
                                                                [](const Upload& t) { return t.wrongPassword; });
        if (!u.wrongPassword)
            good.push_back(u);
        if (!u.wrongPassword || firstWrong)
            tried.push_back(u);
    }
    // Made from `tried`, not `good`, so the upload with the wrong password has its folder as well
    // and its log-on is what sets it apart.
    const QString runFolder = newRunFolder(tried);
    const int refusedBefore = server.refusals();
    const int failedBefore = server.failedLogOns();
    std::vector<benchsupport::PeerCommand> commands;
    for (const Upload& u : tried) {
        const QString password = u.wrongPassword ? m_account.wrongPassword() : m_account.password(u.user);
        commands.push_back(
            {QStringLiteral("curl"),
             {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--user"),
              m_account.user(u.user) + QLatin1Char(':') + password, QStringLiteral("-T"), localPath(u.name),
              QStringLiteral("ftp://127.0.0.1:%1%2/c%3/").arg(server.port()).arg(runFolder).arg(u.configuration)}});
    }
    QElapsedTimer t;
    t.start();
    const std::vector<benchsupport::PeerResult> results = benchsupport::RunPeersAtATime(commands, atOnce);
    run.seconds = t.nsecsElapsed() / 1e9;
    // Results are matched to uploads by position, which relies on their coming back in the order
    // of the commands.
    for (size_t i = 0; i < results.size(); ++i) {
        const benchsupport::PeerResult& r = results[i];
        const bool failed = !r.ended || r.exitCode != 0;
        if (tried[i].wrongPassword) {
            // The increment below sits behind `failed &&`, so it counts failures only, and the
            // text of the first one is kept.
            run.wrongFailed += failed ? 1 : 0;
        } else if (failed && run.goodFailed++ == 0) {
            run.firstError = QString::fromLocal8Bit(r.errors).trimmed();
            std::fprintf(stderr, "%s: curl failed: %s\n", qPrintable(server.name()), r.errors.constData());
        }
    }
    run.delivered = delivered(runFolder, good);
    // At most one wrong password was tried, so the last comparison is against 0 or 1.
    run.ok =
        run.goodFailed == 0 && run.delivered == int(good.size()) && run.wrongFailed == int(tried.size() - good.size());
    run.serverRefused = since(server.refusals(), refusedBefore);
    run.failedLogOns = since(server.failedLogOns(), failedBefore);
    return run;
}

} // namespace sessionlimits
