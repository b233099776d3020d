/*
 * Starts a vsftpd, proftpd or pure-ftpd on a free loopback port with a set session limit, and
 * reads refusals and failed log-ons back from its log. The constructor does all the work in order:
 * check the arguments, pick a port, write the configuration or arguments, start the program with
 * its own bind mounts, then wait until the port listens. Any failure on the way sets m_error and
 * returns early. The log readers depend on choices made there: where each server writes its log,
 * and the limit setting's name, which appears in proftpd's refusals.
 */
#include "bench/support/forking_ftp_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace benchsupport {

namespace {

// A port of 127.0.0.1 that no socket holds now (0 when none could be had).
int freePort()
{
    // The port is left at 0 in the address, so bind lets the kernel choose a free one and
    // getsockname tells which. The socket is closed again before returning, so that the server can
    // bind the port itself.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Whether a socket listens on 127.0.0.1:port, as /proc/net/tcp shows it (asking by connecting would make a session).
bool listening(int port)
{
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The table gives addresses in hexadecimal, the IPv4 address in the byte order of a
    // little-endian machine and the port as four digits: port 2121 becomes "0100007F:0849".
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : f.readAll().split('\n')) {
        // After simplified() the fields are the entry number, local address, remote address and
        // state; 0A is the listening state. The size check skips the empty piece after the last
        // newline.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

// Collects the multiarch library folders (such as x86_64-linux-gnu) under the unpacked packages as
// a colon-separated list for LD_LIBRARY_PATH. A folder that does not exist adds nothing.
QString libraryPath(const QString& packages)
{
    QStringList folders;
    for (const QString& lib : {QStringLiteral("/usr/lib"), QStringLiteral("/lib")})
        for (const QString& arch : QDir(packages + lib).entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs))
            folders << packages + lib + QLatin1Char('/') + arch;
    return folders.join(QLatin1Char(':'));
}

bool writeText(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// background=NO keeps vsftpd in the foreground, so the started process is the server itself and
// the constructor can notice when it ends. The limit goes to max_per_ip alone, and max_clients=0
// leaves the total open. The log file named here is the one log() reads.
QString vsftpdConfig(int port, int limit, const FtpBenchAccount& account, const QString& log)
{
    return QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                          "anonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\nlocal_umask=022\n"
                          "chroot_local_user=YES\nmax_per_ip=%2\nmax_clients=0\npasv_enable=YES\n"
                          "secure_chroot_dir=%3\npam_service_name=vsftpd\nxferlog_enable=YES\nvsftpd_log_file=%4\n")
        .arg(port)
        .arg(limit)
        .arg(account.emptyFolder(), log);
}

// Debian's defaults where they matter (standalone, PAM before the unix files, overwrite allowed), every file it
// would write (pid, scoreboard, the failed log-ons' delay table, the transfer log) in the server's folder, no wtmp
// entries. Run in the foreground (-n), it writes its own log to its standard error.
QString proftpdConfig(int port, int limit, const QString& setting, const QString& work)
{
    QString text = QStringLiteral("ServerType standalone\nDefaultAddress 127.0.0.1\nSocketBindTight on\n"
                                  "UseIPv6 off\nPort %1\nUser nobody\nGroup nogroup\nUseReverseDNS off\n"
                                  "AuthOrder mod_auth_pam.c* mod_auth_unix.c\nAuthPAM on\nAuthPAMConfig proftpd\n"
                                  "DefaultRoot ~\nUmask 022\nAllowOverwrite on\nWtmpLog off\n"
                                  "PidFile %2/proftpd.pid\nScoreboardFile %2/proftpd.scoreboard\n"
                                  "DelayTable %2/proftpd.delay\nTransferLog %2/xferlog\n")
                       .arg(port)
                       .arg(work);
    // Without a positive limit the directive is left out, and proftpd then sets no such limit.
    // Otherwise a line such as "MaxClientsPerHost 1" is added.
    if (limit > 0)
        text += QStringLiteral("%1 %2\n").arg(setting).arg(limit);
    return text;
}

} // namespace

// m_kind and m_what are set before the body because limitSetting(), called while the configuration
// is written, reads them. m_port is assigned last, once the server listens.
ForkingFtpServer::ForkingFtpServer(Kind kind, const QString& packages, const FtpBenchAccount& account, int limit,
                                   Limit what)
    : m_kind(kind), m_limit(limit), m_what(what)
{
    if (!account.isReady()) {
        m_error = account.errorText();
        return;
    }
    if (what != Limit::PerHost && kind != Kind::Proftpd) {
        m_error = name() + QStringLiteral(": only proftpd is run with a limit other than per client address");
        return;
    }
    const int port = freePort();
    if (port == 0) {
        m_error = QStringLiteral("no free port on 127.0.0.1");
        return;
    }
    // Puts what is counted into the folder's name, so that servers of one kind and limit number do
    // not share it: a limit of 3 ends in "-3" per address, "-all-3" in total and "-user-3" per
    // user.
    const char* counted = what == Limit::PerHost ? "" : what == Limit::Total ? "all-" : "user-";
    m_work = account.workFolder(QStringLiteral("%1-%2%3").arg(name(), QLatin1String(counted)).arg(limit));
    std::vector<BindMount> binds = account.binds();
    QString program;
    QStringList arguments;
    if (kind == Kind::Vsftpd) {
        program = packages + QStringLiteral("/usr/sbin/vsftpd");
        const QString config = m_work + QStringLiteral("/vsftpd.conf");
        if (!writeText(config, vsftpdConfig(port, limit, account, m_work + QStringLiteral("/vsftpd.log")))) {
            m_error = QStringLiteral("cannot write ") + config;
            return;
        }
        arguments << config;
    } else if (kind == Kind::Proftpd) {
        program = packages + QStringLiteral("/usr/sbin/proftpd");
        const QString config = m_work + QStringLiteral("/proftpd.conf");
        if (!writeText(config, proftpdConfig(port, limit, limitSetting(), m_work))) {
            m_error = QStringLiteral("cannot write ") + config;
            return;
        }
        // With -n proftpd logs to its standard error, which ends up in output.log, where log()
        // looks for it.
        arguments << QStringLiteral("-n") << QStringLiteral("-c") << config;
    } else {
        program = packages + QStringLiteral("/usr/sbin/pure-ftpd");
        // Its state (/var/run/pure-ftpd, a link to /run) in a folder of this server's own.
        const QString run = m_work + QStringLiteral("/run");
        QDir().mkpath(run);
        binds.push_back({run, QStringLiteral("/run")});
        // "-f none" turns logging off, which is why log() is empty for this server and the counts
        // are -1. The pid file goes to the same private folder that is mounted over /run.
        arguments << QStringLiteral("-S") << QStringLiteral("127.0.0.1,%1").arg(port) << QStringLiteral("-l")
                  << QStringLiteral("unix") << QStringLiteral("-E") << QStringLiteral("-A") << QStringLiteral("-4")
                  << QStringLiteral("-f") << QStringLiteral("none") << QStringLiteral("-g")
                  << run + QStringLiteral("/pure-ftpd.pid");
        if (limit > 0)
            arguments << QStringLiteral("-C") << QString::number(limit);
    }
    // Checked before the start so that a missing program is reported with the way to get it, not
    // as a failed launch.
    if (!QFile::exists(program)) {
        m_error = program + QStringLiteral(" is missing (bench/support/fetch_ftp_servers.sh unpacks it)");
        return;
    }
    const QString output = m_work + QStringLiteral("/output.log");
    // The program comes from an unpacked package tree, not an installed one, so the loader has to
    // be pointed at the libraries beside it.
    m_process = std::make_unique<PrivateMountsProcess>(
        program, arguments, binds, QStringList{QStringLiteral("LD_LIBRARY_PATH=") + libraryPath(packages)}, output);
    if (!m_process->isRunning()) {
        m_error = name() + QStringLiteral(": ") + m_process->errorText();
        return;
    }
    // A running process need not accept connections yet, so the port is polled every 5 ms for up
    // to 10 s. If the process ends first, the wait stops at once.
    QElapsedTimer t;
    t.start();
    while (!listening(port)) {
        if (m_process->hasEnded() || t.elapsed() > 10000) {
            // The server's own output is the best account of why it failed, so it becomes part of
            // the error text.
            QFile f(output);
            f.open(QIODevice::ReadOnly);
            m_error = name() + QStringLiteral(" did not start listening: ") + QString::fromLocal8Bit(f.readAll());
            m_process.reset();
            return;
        }
        QThread::msleep(5);
    }
    m_port = port;
}

ForkingFtpServer::~ForkingFtpServer() = default;

QString ForkingFtpServer::KindName(Kind kind)
{
    switch (kind) {
    case Kind::Vsftpd:
        return QStringLiteral("vsftpd");
    case Kind::PureFtpd:
        return QStringLiteral("pure-ftpd");
    case Kind::Proftpd:
        return QStringLiteral("proftpd");
    }
    return {};
}

// vsftpd and pure-ftpd have one answer, as the constructor turns down any limit but the one per
// address for them. proftpd leaves the first switch and gets its directive by what is counted.
QString ForkingFtpServer::limitSetting() const
{
    switch (m_kind) {
    case Kind::Vsftpd:
        return QStringLiteral("max_per_ip");
    case Kind::PureFtpd:
        return QStringLiteral("-C");
    case Kind::Proftpd:
        break;
    }
    switch (m_what) {
    case Limit::PerHost:
        return QStringLiteral("MaxClientsPerHost");
    case Limit::Total:
        return QStringLiteral("MaxClients");
    case Limit::PerUser:
        return QStringLiteral("MaxClientsPerUser");
    }
    return {};
}

// Reads the whole file anew on each call, so the result includes what the server has written up to
// then. A file that cannot be opened gives an empty log, the same as one without entries.
QByteArray ForkingFtpServer::log() const
{
    if (m_kind == Kind::PureFtpd)
        return {};
    QFile f(m_work + (m_kind == Kind::Vsftpd ? QStringLiteral("/vsftpd.log") : QStringLiteral("/output.log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts the refusal messages in the log; -1 means that the server keeps no log to count in, as
// opposed to 0 for no refusals.
int ForkingFtpServer::refusals() const
{
    if (m_kind == Kind::PureFtpd)
        return -1;
    // proftpd: "Connection refused (MaxClientsPerHost 1)", one per refused PASS.
    const QByteArray refused = m_kind == Kind::Vsftpd ? QByteArray("too many sessions for this address")
                                                      : "Connection refused (" + limitSetting().toLatin1() + ' ';
    return int(log().count(refused));
}

// Counts over the server's whole life, so a caller that wants the figure for one run has to take
// the difference of two calls. As in refusals(), -1 stands for unknown.
int ForkingFtpServer::failedLogOns() const
{
    if (m_kind == Kind::PureFtpd)
        return -1;
    return int(log().count(m_kind == Kind::Vsftpd ? "FAIL LOGIN" : "(Login failed)"));
}

} // namespace benchsupport
