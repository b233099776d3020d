#pragma once
// The rows of the session-limits benchmark that publish to one forking server under several accounts, to a server
// that another client holds full, and with a wrong password beside a good account (account_rows.h runs them), and
// the settings they take from the environment:
//
//  ORRIMO_ACCOUNTS_PASSES          passes of ours per row (default 20)
//  ORRIMO_ACCOUNTS_CURL_RUNS       curl runs per row, spread among the passes (default 5)
//  ORRIMO_ACCOUNTS_UPLOADS         uploads per pass at vsftpd and pure-ftpd (default 60)
//  ORRIMO_ACCOUNTS_PROFTPD_UPLOADS uploads per pass at proftpd (default 30: curl takes about 0.41 s an upload there)
//  ORRIMO_HELD_UPLOADS             uploads per pass at a server held full (default 20)
//  ORRIMO_HELD_SECONDS             how long the other client holds the server full (default 5)
//  ORRIMO_BUSY_LOOPS               busy loops on the clients' cores during the rows (default: one per client core)
//  ORRIMO_ACCOUNTS_SERVERS         only these servers, e.g. "proftpd" or "vsftpd,pure-ftpd" (default: all three)
//  ORRIMO_ACCOUNTS_KINDS           only these kinds of row among "accounts", "held" and "wrong" (default: all)
#include "bench/support/forking_ftp_server.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace sessionlimits {

struct AccountRowSettings
{
    int passes = 20;
    int curlRuns = 5;
    int uploads = 60;
    int proftpdUploads = 30;
    int heldUploads = 20;
    int heldSeconds = 5;
    int busyLoops = -1; // -1: one per client core
    QStringList servers;
    QStringList kinds;

    static AccountRowSettings FromEnvironment();
};

struct AccountRow
{
    enum class Type {
        Accounts,      // `accounts` configurations, each with a user of its own
        Held,          // one account; another client holds every place of the limit for a while as the pass starts
        WrongPassword, // two configurations: a good account, and another user with a password it does not have
    };
    Type type = Type::Accounts;
    benchsupport::ForkingFtpServer::Kind kind = benchsupport::ForkingFtpServer::Kind::Vsftpd;
    benchsupport::ForkingFtpServer::Limit what = benchsupport::ForkingFtpServer::Limit::PerHost;
    int limit = 1;
    int accounts = 1;
    bool takingTurns = false; // the uploads handed over account by account taking turns, or one account's after
                              // the other's

    // "2 accounts, one after the other", "held full 5 s", "a wrong password beside a good account, taking turns".
    QString description(int heldSeconds) const;
};

// The rows the settings select, grouped by server: vsftpd and pure-ftpd at L = 1 and 2 with one account and two (in
// both orders); proftpd at MaxClientsPerHost 1 and 2 and MaxClientsPerUser 1 with one, two and three accounts, and at
// MaxClients 1 with one and two; every server's limit of 1 held full by another client; a wrong password at L = 1.
std::vector<AccountRow> AccountRowList(const AccountRowSettings& settings);

} // namespace sessionlimits
