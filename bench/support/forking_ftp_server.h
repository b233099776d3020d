#pragma once
// A real forking FTP server for the benchmarks, as hosting servers run them: Debian's vsftpd, pure-ftpd or proftpd,
// unpacked by bench/support/fetch_ftp_servers.sh (never installed), run as root on 127.0.0.1 and a free port with a
// limit of sessions per client (vsftpd's max_per_ip, pure-ftpd's -C, proftpd's MaxClientsPerHost), passive mode, and
// the users of an FtpBenchAccount whose passwords the server checks itself (vsftpd and proftpd through PAM's
// pam_unix, pure-ftpd against the shadow file). Each user is locked into its home folder. proftpd answers its limit
// only after USER, to PASS ("530 Sorry, the maximum number of clients (1) from your host are already connected."),
// where the other two refuse at the greeting (421). proftpd may instead limit the sessions of all clients
// (MaxClients: "530 Sorry, the maximum number of allowed clients (1) are already connected.") or those of one user
// (MaxClientsPerUser: "530 Sorry, the maximum number of clients (1) for this user are already connected."), both
// answered at PASS too. The server runs in a namespace of its own (private_mounts_process.h)
// where the account's copies of passwd, shadow, group and pam.d cover the machine's; stopped by the destructor.
#include "bench/support/ftp_bench_account.h"
#include "bench/support/private_mounts_process.h"

#include <QString>
#include <memory>

namespace benchsupport {

class ForkingFtpServer
{
public:
    enum class Kind { Vsftpd, PureFtpd, Proftpd };
    // What the limit counts: the sessions of one client address, of all clients, or of one user (the last two
    // proftpd's only: MaxClients, MaxClientsPerUser).
    enum class Limit { PerHost, Total, PerUser };

    // `packages` is the unpacked tree (fetch_ftp_servers.sh's "root" folder); `limit` the sessions allowed, as `what`
    // counts them (0: no limit). Check isRunning(), and errorText() for why it did not start.
    ForkingFtpServer(Kind kind, const QString& packages, const FtpBenchAccount& account, int limit,
                     Limit what = Limit::PerHost);
    ~ForkingFtpServer();
    ForkingFtpServer(const ForkingFtpServer&) = delete;
    ForkingFtpServer& operator=(const ForkingFtpServer&) = delete;

    bool isRunning() const { return m_port > 0; }
    QString errorText() const { return m_error; }
    int port() const { return m_port; }
    int limit() const { return m_limit; }
    Limit limitKind() const { return m_what; }
    QString name() const { return KindName(m_kind); }
    // "vsftpd", "pure-ftpd", "proftpd".
    static QString KindName(Kind kind);
    // The server's setting of its limit, without the number ("max_per_ip", "-C", "MaxClientsPerHost").
    QString limitSetting() const;
    // The server's main process (its sessions' processes are forked from it).
    qint64 pid() const { return m_process ? m_process->pid() : 0; }
    // Connections the server refused for its limit of sessions per client so far, as its log tells them; -1 when
    // the server keeps no such log (pure-ftpd tells them only to the system log, which it is given none of here).
    // proftpd's log names each refusal once, at the PASS it answered.
    int refusals() const;
    // Log-ons the server refused for their user name or password so far, as its log tells them (vsftpd's
    // "FAIL LOGIN", proftpd's "(Login failed)", which it writes for an unknown user, a wrong password and PAM's other
    // refusals alike, beside PAM's own message); -1 when the server keeps no such log (pure-ftpd: the system log).
    // A refusal for the server's limit is none of these.
    int failedLogOns() const;

private:
    // The server's own log (vsftpd's log file, proftpd's standard error); empty when it keeps none.
    QByteArray log() const;

    Kind m_kind;
    int m_limit;
    Limit m_what;
    int m_port = 0;
    QString m_work;
    QString m_error;
    std::unique_ptr<PrivateMountsProcess> m_process;
};

} // namespace benchsupport
