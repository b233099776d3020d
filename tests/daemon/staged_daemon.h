#pragma once
// Running the built "Daemon Orrimo" as a user would: staged in a bundle under a path with spaces, started as
// its own process, which detaches. The test process makes itself the subreaper of its descendants, so the
// detached daemon becomes its child and its exit status can be read. The daemon runs in a mount namespace of its
// own whose /dev/log is the test's socket (support/private_dev_log.h); the machine's /dev/log is never touched.
#include "support/private_dev_log.h"
#include "support/process_stat.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstring>
#include <optional>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace daemontest {

// The lines the daemons started through it send to the system log (their /dev/log is the test's own socket).
class DevLogListener
{
public:
    bool available() const { return m_log.available(); }
    // Why the lines cannot be read, when they cannot.
    QString skipReason() const { return m_log.skipReason(); }
    // Where the daemons' /dev/log leads.
    QString socketPath() const { return m_log.socketPath(); }

    // Starts `program` with `arguments` so that its log lines reach this listener; its pid, or -1.
    pid_t spawn(const QByteArray& program, const QList<QByteArray>& arguments)
    {
        return m_log.spawn(program, arguments);
    }

    // Takes the datagrams waiting and keeps those of the daemon's identity: their priority, pid and message.
    // A datagram is "<priority>Mmm dd hh:mm:ss identity[pid]: message" (syslog(3)); other programs' lines
    // that reach the socket meanwhile are left out, whatever their message says.
    void poll()
    {
        if (!m_log.available())
            return;
        static const QRegularExpression form(QStringLiteral("^<(\\d+)>\\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d "
                                                            "([^ \\[]+)\\[(\\d+)\\]: (.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(m_log.descriptor(), buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            const QRegularExpressionMatch match = form.match(QString::fromUtf8(buffer, int(n)));
            if (!match.hasMatch() || match.captured(2) != QStringLiteral("Daemon-Orrimo"))
                continue;
            priorities.append(match.captured(1).toInt());
            pids.append(match.captured(3).toInt());
            lines.append(match.captured(4));
        }
    }

    // The daemon's lines, with the priority and the pid of each.
    QStringList lines;
    QList<int> priorities;
    QList<int> pids;

private:
    testsupport::PrivateDevLog m_log;
};

// The built daemon copied into "<temp>/Apps With Space/Orrimo.app/Daemon Orrimo/".
class StagedDaemon
{
public:
    StagedDaemon() : m_dir(QDir::tempPath() + QStringLiteral("/staged daemon XXXXXX"))
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        const QString folder = m_dir.path() + QStringLiteral("/Apps With Space/Orrimo.app/Daemon Orrimo");
        QDir().mkpath(folder + QStringLiteral("/lib"));
        m_executable = folder + QStringLiteral("/Daemon Orrimo");
        QFile::copy(QStringLiteral(ORRIMO_DAEMON_EXECUTABLE), m_executable);
        QFile::setPermissions(m_executable, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    ~StagedDaemon()
    {
        for (const pid_t pid : m_daemons)
            stop(pid);
    }

    QString executable() const { return m_executable; }

    // Starts the executable with some arguments (which it ignores), its log lines going to `log`; returns the
    // starter's exit status once the starter has ended, or -1000 when it could not be started or did not end.
    // `launcher`, when given, is a program and its arguments that run the executable in the same process (prlimit).
    int start(DevLogListener& log, const QList<QByteArray>& launcher = {})
    {
        QList<QByteArray> command = launcher;
        command << QFile::encodeName(m_executable) << "--whatever"
                << "-x";
        const pid_t pid = log.spawn(command.front(), command.mid(1));
        if (pid <= 0)
            return -1000;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1000;
        for (const pid_t child : children())
            if (!m_daemons.contains(child))
                m_daemons.append(child);
        return WEXITSTATUS(status);
    }

    // The detached daemons started so far (newest last).
    const QList<pid_t>& daemons() const { return m_daemons; }

    // The exit status of a daemon that has ended (reaped here), or nothing while it runs.
    std::optional<int> exitStatus(pid_t pid)
    {
        if (m_ended.contains(pid))
            return m_ended.value(pid);
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid)
            return std::nullopt;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        m_ended.insert(pid, code);
        return code;
    }

    void stop(pid_t pid)
    {
        if (exitStatus(pid))
            return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        m_ended.insert(pid, 128 + SIGKILL);
    }

private:
    // Our children whose command name is "Daemon Orrimo" (the detached daemons come to us as orphans).
    static QList<pid_t> children()
    {
        QList<pid_t> found;
        for (const qint64 pid : testsupport::ProcessIds()) {
            const std::optional<testsupport::ProcessStat> stat = testsupport::ReadProcessStat(pid);
            if (stat && stat->command == QStringLiteral("Daemon Orrimo") && stat->parent == ::getpid())
                found.append(pid_t(pid));
        }
        return found;
    }

    QTemporaryDir m_dir;
    QString m_executable;
    QList<pid_t> m_daemons;
    QMap<pid_t, int> m_ended;
};

} // namespace daemontest
