#pragma once
// A system log of the test's own. The test binds a datagram socket in a temporary folder of its own and starts the
// program it checks in a mount namespace made for it, where /dev is a private copy of the machine's /dev (every
// entry mounted or linked as it is there) whose "log" is a link to that socket: the program's syslog(3) lines reach
// the test, whatever system logger the machine has or lacks. Nothing is ever created or bound at the machine's own
// /dev/log: a test killed at any moment leaves nothing there (an unread socket at /dev/log would block every
// syslog() on the machine), and its namespace ends with the last process in it.
//
// The namespace needs root, or user namespaces (the program then runs as the same user, mapped to itself); where
// neither is allowed, available() is false and skipReason() says why.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

namespace testsupport {

class PrivateDevLog
{
public:
    PrivateDevLog();
    ~PrivateDevLog();
    PrivateDevLog(const PrivateDevLog&) = delete;
    PrivateDevLog& operator=(const PrivateDevLog&) = delete;

    bool available() const { return m_fd >= 0; }
    QString skipReason() const { return m_skipReason; }

    // The socket's descriptor (non-blocking) and path; -1 and empty when not available().
    int descriptor() const { return m_fd; }
    QString socketPath() const;

    // Starts `program` (also its argv[0]) with `arguments` after it and the test's environment: in a namespace of its
    // own, with this socket at /dev/log, when available(); as it is otherwise. Returns its pid, or -1 when it cannot
    // start.
    pid_t spawn(const QByteArray& program, const QList<QByteArray>& arguments);

private:
    QTemporaryDir m_dir;
    int m_fd = -1;
    QString m_skipReason;
};

} // namespace testsupport
