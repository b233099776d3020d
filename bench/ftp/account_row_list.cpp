/*
 * Turns environment variables into the settings of the account rows and into the list of rows
 * those settings select. FromEnvironment lays the variables over the defaults; AccountRowList then
 * builds the full set in a fixed order and keeps the rows whose server and kind both pass the
 * filters.
 */
#include "bench/ftp/account_row_list.h"

#include <QtGlobal>

using benchsupport::ForkingFtpServer;

namespace sessionlimits {

namespace {

int envInt(const char* name, int fallback)
{
    // A variable that is set but is not a number reads as 0, not as the fallback; the callers'
    // lower bounds then apply.
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

QStringList envList(const char* name)
{
    // An unset variable gives an empty list, which AccountRowList takes as no filter. Spaces
    // around a comma stay in the names and keep them from matching.
    return qEnvironmentVariable(name).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QString kindName(AccountRow::Type type)
{
    // These names are what ORRIMO_ACCOUNTS_KINDS is compared with, case included.
    switch (type) {
    case AccountRow::Type::Accounts:
        return QStringLiteral("accounts");
    case AccountRow::Type::Held:
        return QStringLiteral("held");
    case AccountRow::Type::WrongPassword:
        return QStringLiteral("wrong");
    }
    return {};
}

} // namespace

AccountRowSettings AccountRowSettings::FromEnvironment()
{
    AccountRowSettings s;
    // Counts are raised to at least 1, so a row has at least one pass and one curl run to take a
    // median from.
    s.passes = std::max(1, envInt("ORRIMO_ACCOUNTS_PASSES", s.passes));
    s.curlRuns = std::max(1, envInt("ORRIMO_ACCOUNTS_CURL_RUNS", s.curlRuns));
    s.uploads = std::max(1, envInt("ORRIMO_ACCOUNTS_UPLOADS", s.uploads));
    s.proftpdUploads = std::max(1, envInt("ORRIMO_ACCOUNTS_PROFTPD_UPLOADS", s.proftpdUploads));
    s.heldUploads = std::max(1, envInt("ORRIMO_HELD_UPLOADS", s.heldUploads));
    s.heldSeconds = std::max(0, envInt("ORRIMO_HELD_SECONDS", s.heldSeconds));
    // Not clamped, because a negative value has a meaning of its own: one loop per client core.
    s.busyLoops = envInt("ORRIMO_BUSY_LOOPS", s.busyLoops);
    s.servers = envList("ORRIMO_ACCOUNTS_SERVERS");
    s.kinds = envList("ORRIMO_ACCOUNTS_KINDS");
    return s;
}

QString AccountRow::description(int heldSeconds) const
{
    const QString order = takingTurns ? QStringLiteral("taking turns") : QStringLiteral("one after the other");
    switch (type) {
    case Type::Accounts:
        // With one account there is no order to tell, so the text leaves it out.
        return accounts == 1 ? QStringLiteral("1 account") : QStringLiteral("%1 accounts, %2").arg(accounts).arg(order);
    case Type::Held:
        return QStringLiteral("1 account, held full %1 s").arg(heldSeconds);
    case Type::WrongPassword:
        return QStringLiteral("a wrong password beside a good account, %1").arg(order);
    }
    return {};
}

std::vector<AccountRow> AccountRowList(const AccountRowSettings& settings)
{
    using Kind = ForkingFtpServer::Kind;
    using Limit = ForkingFtpServer::Limit;
    std::vector<AccountRow> all;
    // One account gives one row, and each larger number gives two, one per order: `most` = 3 makes
    // 1 + 2 + 2 = 5 rows.
    const auto accounts = [&all](Kind kind, Limit what, int limit, int most) {
        all.push_back({AccountRow::Type::Accounts, kind, what, limit, 1, false});
        for (int n = 2; n <= most; ++n)
            for (bool turns : {false, true})
                all.push_back({AccountRow::Type::Accounts, kind, what, limit, n, turns});
    };
    // Both rows use a limit of 1, so they share a server with the accounts rows of that limit.
    const auto heldAndWrong = [&all](Kind kind, Limit what) {
        all.push_back({AccountRow::Type::Held, kind, what, 1, 1, false});
        all.push_back({AccountRow::Type::WrongPassword, kind, what, 1, 2, true});
    };
    for (Kind kind : {Kind::Vsftpd, Kind::PureFtpd}) {
        for (int limit : {1, 2})
            accounts(kind, Limit::PerHost, limit, 2);
        heldAndWrong(kind, Limit::PerHost);
    }
    for (int limit : {1, 2})
        accounts(Kind::Proftpd, Limit::PerHost, limit, 3);
    accounts(Kind::Proftpd, Limit::PerUser, 1, 3);
    accounts(Kind::Proftpd, Limit::Total, 1, 2);
    for (Limit what : {Limit::PerHost, Limit::PerUser, Limit::Total})
        heldAndWrong(Kind::Proftpd, what);
    // Unfiltered there are 40 rows: 8 for vsftpd, 8 for pure-ftpd and 24 for proftpd. A filter
    // naming nothing known leaves the result empty, which the caller has to handle.
    std::vector<AccountRow> chosen;
    for (const AccountRow& row : all)
        if ((settings.servers.isEmpty() || settings.servers.contains(ForkingFtpServer::KindName(row.kind))) &&
            (settings.kinds.isEmpty() || settings.kinds.contains(kindName(row.type))))
            chosen.push_back(row);
    return chosen;
}

} // namespace sessionlimits
