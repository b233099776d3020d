#pragma once
// Running the built "Daemon Orrimo" as a user would: staged in a bundle under a path with spaces, started as
// its own process, which detaches. The test process makes itself the subreaper of its descendants, so the
// detached daemon becomes its child and its exit status can be read. Log lines are read from a datagram socket
// the test binds at /dev/log when the machine has none.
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
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace daemontest {

// The lines the system log receives while it exists: a socket bound at /dev/log when there is none.
class DevLogListener
{
public:
    DevLogListener()
    {
        if (QFileInfo::exists(QStringLiteral("/dev/log")) || QFileInfo(QStringLiteral("/dev/log")).isSymLink())
            return; // a system logger runs: its lines are not ours to read
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "/dev/log");
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = -1;
        }
    }
    ~DevLogListener()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink("/dev/log");
        }
    }
    bool available() const { return m_fd >= 0; }

    // Takes the datagrams waiting and keeps those of the daemon's identity: their priority, pid and message.
    // A datagram is "<priority>Mmm dd hh:mm:ss identity[pid]: message" (syslog(3)); other programs' lines
    // that reach the socket meanwhile are left out, whatever their message says.
    void poll()
    {
        if (m_fd < 0)
            return;
        static const QRegularExpression form(QStringLiteral("^<(\\d+)>\\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d "
                                                            "([^ \\[]+)\\[(\\d+)\\]: (.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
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
    int m_fd = -1;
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

    // Starts the executable with some arguments (which it ignores); returns the starter's exit status once the
    // starter has ended, or -1000 when it could not be started or did not end.
    int start()
    {
        const QByteArray path = QFile::encodeName(m_executable);
        char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>("--whatever"), const_cast<char*>("-x"),
                        nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ) != 0)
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
