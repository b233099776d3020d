/*
 * Measures the upload queue against curl on forking servers that limit sessions, and prints one
 * table line per row. The constructor prepares everything the rows need and stops at the first
 * obstacle with a skip reason, in which case run() does nothing. run() takes the rows in order:
 * runRow alternates passes of ours with curl runs on the same uploads, and print turns their times
 * into ratios and a verdict. Details gathered on the way are kept in two lists and printed after
 * the table, since lines in between would break it.
 */
#include "bench/ftp/account_rows.h"

#include "bench/ftp/forking_passes.h"
#include "bench/ftp/ftp_server_packages.h"
#include "bench/ftp/pass_figures.h"
#include "bench/support/busy_loops.h"
#include "bench/support/core_split.h"
#include "bench/support/ftp_place_holder.h"
#include "bench/support/proc_status.h"
#include "ftp/session_queue.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

using benchsupport::ForkingFtpServer;

namespace sessionlimits {

namespace {

using ServerKey = std::tuple<ForkingFtpServer::Kind, ForkingFtpServer::Limit, int>;

// Rows that agree in these three values share one running server; account count, order and row
// type play no part. The full set of 40 rows needs 8 servers.
ServerKey keyOf(const AccountRow& row)
{
    return {row.kind, row.what, row.limit};
}

// The figures of one row's passes and curl runs.
struct RowRuns
{
    // Both hold one entry per run in the order they ran, which is the order the closing list
    // prints.
    std::vector<Run> ours, curl;
    int good = 0;         // uploads of a pass with the right password
    int wrong = 0;        // and with a wrong one
    QStringList troubles; // what went wrong beside the figures (a hold that did not fill the server)
};

} // namespace

// Everything that lasts from construction to the end of run(). The passes and the servers are
// built from the account, so they are declared after it and destroyed before it.
struct MultiAccountRows::State
{
    AccountRowSettings settings;
    std::vector<AccountRow> rows;
    std::unique_ptr<benchsupport::FtpBenchAccount> account;
    std::unique_ptr<ForkingPasses> passes;
    std::map<ServerKey, std::unique_ptr<ForkingFtpServer>> servers;

    int uploadsOf(const AccountRow& row) const
    {
        // Held is tested before the server kind, so a held row at proftpd makes heldUploads
        // uploads (20 by default), not proftpdUploads (30).
        if (row.type == AccountRow::Type::Held)
            return settings.heldUploads;
        return row.kind == ForkingFtpServer::Kind::Proftpd ? settings.proftpdUploads : settings.uploads;
    }

    std::vector<Upload> listOf(const AccountRow& row) const
    {
        // The order of the list is the order of handing over, so takingTurns takes effect here and
        // not in the queue.
        std::vector<Upload> list = passes->uploads(uploadsOf(row), row.accounts, true, row.takingTurns);
        // The second configuration's user with a password it does not have.
        if (row.type == AccountRow::Type::WrongPassword)
            for (Upload& u : list)
                u.wrongPassword = u.configuration == 2;
        return list;
    }

    // One pass; at a held row, another client fills the server first and lets it go `heldSeconds` after.
    Run pass(const AccountRow& row, const ForkingFtpServer& server, const std::vector<Upload>& list, RowRuns& runs)
    {
        // Declared before the timer because the timer's handler refers to it; the timer is
        // destroyed first.
        benchsupport::FtpPlaceHolder holder;
        QTimer letGo;
        if (row.type == AccountRow::Type::Held) {
            // A failed hold does not stop the pass. It leaves a note for the reader, and the pass
            // still counts in the row's figures.
            if (!holder.hold(server.port(), account->user(0), account->password(0), row.limit))
                runs.troubles << QStringLiteral("the other client did not fill the server: ") + holder.errorText();
            letGo.setSingleShot(true);
            QObject::connect(&letGo, &QTimer::timeout, [&holder] { holder.release(); });
            // The timer fires only while an event loop runs, so the countdown starts here but the
            // release happens during runQueue.
            letGo.start(settings.heldSeconds * 1000);
        }
        // Each pass through a queue of its own, as each daemon pass starts its sessions.
        ftp::SessionQueue queue;
        const Run run = passes->runQueue(server, list, queue);
        // A pass may end before the time is up, and the next run must find the server free. After
        // a normal release this is a second call, and at other rows there was no hold at all.
        letGo.stop();
        holder.release();
        return run;
    }

    RowRuns runRow(const AccountRow& row)
    {
        const ForkingFtpServer& server = *servers.at(keyOf(row));
        // The passes and the curl runs use this one list, so both times are for the same work.
        const std::vector<Upload> list = listOf(row);
        RowRuns runs;
        // Counted from the list rather than from the settings, so good and wrong together are
        // exactly the uploads of a pass.
        runs.wrong = int(std::count_if(list.begin(), list.end(), [](const Upload& u) { return u.wrongPassword; }));
        runs.good = int(list.size()) - runs.wrong;
        const int passCount = settings.passes;
        for (int p = 0; p < passCount; ++p) {
            runs.ours.push_back(pass(row, server, list, runs));
            QThread::msleep(100);
            // curl's runs spread evenly among the passes, the last after the last pass.
            if ((p + 1) * settings.curlRuns / passCount > p * settings.curlRuns / passCount) {
                // The integer division steps up when a run is due: with 20 passes and 5 runs,
                // first at p = 3 (20 / 20 = 1 against 15 / 20 = 0), then after passes 8, 12, 16
                // and 20. There is at most one run per pass, so asking for more curl runs than
                // passes gives one after each pass. No client holds the server during them.
                runs.curl.push_back(passes->runCurl(server, list, row.limit));
                QThread::msleep(100);
            }
        }
        return runs;
    }

    // Prints the row; adds its runs to `lists` and its failures to `notes`; whether every pass was within the aim
    // with every good upload delivered and every wrong one failed.
    bool print(const AccountRow& row, const RowRuns& runs, QStringList& lists, QStringList& notes) const
    {
        const ForkingFtpServer& server = *servers.at(keyOf(row));
        const int passCount = int(runs.ours.size());
        // The reference is 0 because only the median and the worst of curl are used, not the count
        // within the aim.
        const Spread curl = SpreadOf(TimesOf(runs.curl), 0);
        const double held = row.type == AccountRow::Type::Held ? settings.heldSeconds : 0;
        // curl ran against a free server, while a held pass has to wait for its place, so the time
        // held is added: a curl median of 2 s and a hold of 5 s give a reference of 7 s.
        const double reference = curl.median + held;
        const Spread ours = SpreadOf(TimesOf(runs.ours), reference);
        const int delivered = SumOf(runs.ours, [](const Run& r) { return r.delivered; });
        const int curlDelivered = SumOf(runs.curl, [](const Run& r) { return r.delivered; });
        const int goodFailed = SumOf(runs.ours, [](const Run& r) { return r.goodFailed; });
        const int wrongFailed = SumOf(runs.ours, [](const Run& r) { return r.wrongFailed; });
        const int curlFailed = SumOf(runs.curl, [](const Run& r) { return r.goodFailed; });
        const int queueRefused = SumOf(runs.ours, [](const Run& r) { return r.queueRefused; });
        const int logRefused = SumOf(runs.ours, [](const Run& r) { return r.serverRefused; });
        std::vector<double> failedLogOns;
        for (const Run& r : runs.ours)
            failedLogOns.push_back(r.failedLogOns);
        const Spread logOns = SpreadOf(failedLogOns, 0);
        // A negative count means that the server's log gives no such figure; the table then shows
        // a dash instead of a number that looks measured.
        const bool logged = server.failedLogOns() >= 0;
        const QString referenceText =
            held > 0 ? QStringLiteral("%1 s + %2 s = %3 s").arg(Seconds(held), Seconds(curl.median), Seconds(reference))
                     : Seconds(reference) + QStringLiteral(" s");
        const QString wrongText = runs.wrong > 0
                                      ? QStringLiteral("%1 of %2").arg(wrongFailed).arg(passCount * runs.wrong)
                                      : QStringLiteral("-");
        const QString logOnText =
            logged ? QStringLiteral("%1 (%2)").arg(logOns.median).arg(logOns.worst) : QStringLiteral("- (-)");
        // The columns must match the heading printed by run() in number and order. Totals are per
        // row: 20 passes with 60 good uploads each are shown as "of 1200".
        std::printf("| %s %s | %d | %s | %d | %s s | %s s | %s s (%s s) | %s | %s | %s | %d of %d | %d of %d | "
                    "%d of %d | %d of %d | %d | %s | %s | %d (%s) |\n",
                    qPrintable(server.name()), qPrintable(server.limitSetting()), row.limit,
                    qPrintable(row.description(settings.heldSeconds)), passCount, qPrintable(Seconds(ours.median)),
                    qPrintable(Seconds(ours.worst)), qPrintable(Seconds(curl.median)), qPrintable(Seconds(curl.worst)),
                    qPrintable(referenceText), qPrintable(Ratio(ours.median, reference)),
                    qPrintable(Ratio(ours.worst, reference)), ours.within, passCount, delivered, passCount * runs.good,
                    curlDelivered, int(runs.curl.size()) * runs.good, goodFailed, passCount * runs.good, curlFailed,
                    qPrintable(wrongText), qPrintable(logOnText), queueRefused,
                    qPrintable(LogCount(server.refusals() >= 0 ? logRefused : -1)));
        // A row can take minutes, and output sent to a file is buffered; flushing shows each row
        // as soon as it is done.
        std::fflush(stdout);
        const QString name = QStringLiteral("%1 %2 %3, %4")
                                 .arg(server.name(), server.limitSetting())
                                 .arg(row.limit)
                                 .arg(row.description(settings.heldSeconds));
        QStringList oursText, curlText;
        for (const Run& r : runs.ours)
            oursText << RunText(r.seconds, r.delivered, runs.good);
        for (const Run& r : runs.curl)
            curlText << RunText(r.seconds, r.delivered, runs.good);
        lists << name + QStringLiteral(", ours: ") + oursText.join(QStringLiteral(", "))
              << name + QStringLiteral(", curl: ") + curlText.join(QStringLiteral(", "))
              << name + QStringLiteral(", the queue's reading of its refused tries: ") + CausesText(runs.ours);
        // One failure per row is enough for the notes, from the earliest pass that had one; the
        // table has the totals.
        for (const Run& r : runs.ours)
            if (r.goodFailed > 0) {
                notes << QStringLiteral("%1: the first failure: %2").arg(name, r.firstError);
                break;
            }
        for (const QString& trouble : runs.troubles)
            notes << name + QStringLiteral(": ") + trouble;
        // curl's own failures and the troubles do not affect the verdict. At rows without a wrong
        // password, runs.wrong is 0 and the last condition asks for no such failure.
        return ours.within == passCount && delivered == passCount * runs.good && goodFailed == 0 &&
               wrongFailed == passCount * runs.wrong;
    }
};

MultiAccountRows::MultiAccountRows(const AccountRowSettings& settings) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.settings = settings;
    s.rows = AccountRowList(settings);
    if (s.rows.empty()) {
        // Checked first, so that a filter matching nothing costs no account or server.
        m_skipReason = QStringLiteral("ORRIMO_ACCOUNTS_SERVERS and ORRIMO_ACCOUNTS_KINDS select no row");
        return;
    }
    // Success is judged by the reason staying empty, so m_skipReason must not be set before this
    // call.
    const QString packages = FtpServerPackages(&m_skipReason);
    if (!m_skipReason.isEmpty())
        return;
    s.account = std::make_unique<benchsupport::FtpBenchAccount>();
    if (!s.account->isReady()) {
        m_skipReason = s.account->errorText();
        return;
    }
    // The calendars are made once, enough for the largest row: 60 with the default settings and
    // all rows selected.
    int calendars = 0;
    for (const AccountRow& row : s.rows)
        calendars = std::max(calendars, s.uploadsOf(row));
    s.passes = std::make_unique<ForkingPasses>(*s.account, calendars);
    for (const AccountRow& row : s.rows) {
        // The lookup adds an empty entry for a new key, and the reference fills it in place; a
        // filled entry means an earlier row already started this server.
        auto& server = s.servers[keyOf(row)];
        if (server)
            continue;
        server = std::make_unique<ForkingFtpServer>(row.kind, packages, *s.account, row.limit, row.what);
        // One server that does not start skips the whole benchmark, so run() can look up any row's
        // server without a check.
        if (!server->isRunning()) {
            m_skipReason = server->errorText();
            return;
        }
    }
}

// Defined here, where State is complete, because destroying the unique_ptr needs the full type.
MultiAccountRows::~MultiAccountRows() = default;

std::vector<qint64> MultiAccountRows::serverPids() const
{
    return PidsOf(m_state->servers);
}

void MultiAccountRows::run()
{
    if (!isReady())
        return;
    State& s = *m_state;
    const AccountRowSettings& set = s.settings;
    // The loops last as long as this object, so they load the cores through all rows and through
    // curl's runs as well as ours.
    const benchsupport::BusyLoops busy(set.busyLoops < 0 ? int(benchsupport::AllowedCores().size()) : set.busyLoops);
    std::printf("\nForking servers with several accounts, held full, a wrong password: %d passes a row, %d curl runs "
                "among them; uploads of 50 KiB per pass: %d (proftpd %d), held full %d s: %d; %s; load average %s\n\n",
                set.passes, set.curlRuns, set.uploads, set.proftpdUploads, set.heldSeconds, set.heldUploads,
                qPrintable(busy.description()), qPrintable(benchsupport::LoadAverage()));
    std::printf("| server, limit | L | row | passes | ours: median | ours: worst | curl, L at a time: median (worst) | "
                "reference: curl's median (held: + the time held) | ours median / reference | ours worst / reference | "
                "passes within %.1f × reference | uploads delivered: ours | curl | good uploads failed: ours | curl | "
                "wrong password's uploads failed | failed log-ons per pass, server's log: median (worst) | "
                "refused, all passes: queue (server's log) |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n",
                kAim);
    std::fflush(stdout);
    int withinAim = 0;
    QStringList lists, notes;
    // runRow finishes before print is entered, so printing never overlaps a measurement.
    for (const AccountRow& row : s.rows)
        withinAim += s.print(row, s.runRow(row), lists, notes) ? 1 : 0;
    std::printf("\nrows with every pass within %.1f × the reference, every good upload delivered and every wrong one "
                "failed: %d of %d; load average %s\n",
                kAim, withinAim, int(s.rows.size()), qPrintable(benchsupport::LoadAverage()));
    if (!notes.isEmpty()) {
        std::printf("\n");
        for (const QString& note : notes)
            std::printf("%s\n", qPrintable(note));
    }
    // The single times let a reader see whether a bad worst value was one outlier or a drift over
    // the row.
    std::printf("\nEach run's time in seconds, in their order (uploads delivered where some were not):\n\n");
    for (const QString& line : lists)
        std::printf("    %s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace sessionlimits
