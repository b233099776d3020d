#pragma once
// A real forking FTP server for the benchmarks, as hosting servers run them: Debian's vsftpd, pure-ftpd or proftpd,
// unpacked by bench/support/fetch_ftp_servers.sh (never installed), run as root on 127.0.0.1 and a free port with a
// limit of sessions per client (vsftpd's max_per_ip, pure-ftpd's -C, proftpd's MaxClientsPerHost), passive mode, and
// the account of an FtpBenchAccount whose password the server checks itself (vsftpd and proftpd through PAM's
// pam_unix, pure-ftpd against the shadow file). Each user is locked into its home folder. proftpd answers its limit
// only after USER, to PASS ("530 Sorry, the maximum number of clients (1) from your host are already connected."),
// where the other two refuse at the greeting. The server runs in a namespace of its own (private_mounts_process.h)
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

    // `packages` is the unpacked tree (fetch_ftp_servers.sh's "root" folder); `limit` the sessions allowed per client
    // (0: no limit). Check isRunning(), and errorText() for why it did not start.
    ForkingFtpServer(Kind kind, const QString& packages, const FtpBenchAccount& account, int limit);
    ~ForkingFtpServer();
    ForkingFtpServer(const ForkingFtpServer&) = delete;
    ForkingFtpServer& operator=(const ForkingFtpServer&) = delete;

    bool isRunning() const { return m_port > 0; }
    QString errorText() const { return m_error; }
    int port() const { return m_port; }
    int limit() const { return m_limit; }
    QString name() const;
    // The server's main process (its sessions' processes are forked from it).
    qint64 pid() const { return m_process ? m_process->pid() : 0; }
    // Connections the server refused for its limit of sessions per client so far, as its log tells them; -1 when
    // the server keeps no such log (pure-ftpd tells them only to the system log, which it is given none of here).
    // proftpd's log names each refusal once, at the PASS it answered.
    int refusals() const;

private:
    Kind m_kind;
    int m_limit;
    int m_port = 0;
    QString m_work;
    QString m_error;
    std::unique_ptr<PrivateMountsProcess> m_process;
};

} // namespace benchsupport
