#pragma once
// What the tests read of other processes in /proc: whether one runs, its command name, parent and session, its
// executable, the file it waits to read, its peak resident memory, and the ids of them all.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace testsupport {

struct ProcessStat
{
    QString command; // the name between the parentheses of /proc/<pid>/stat
    char state = 0;  // 'R', 'S', 'Z'…
    qint64 parent = 0;
    qint64 session = 0;
};

// The process's stat line; none when it has gone (or cannot be read).
std::optional<ProcessStat> ReadProcessStat(qint64 pid);

// Whether the process exists and is not a zombie (a zombie still answers kill(pid, 0)).
bool ProcessRunning(qint64 pid);

// The path of the process's executable; empty when it cannot be read.
QString ProcessExecutable(qint64 pid);

// The file that the process's main thread waits inside read(2) to read (its call and descriptor in
// /proc/<pid>/syscall); empty when it is running or in another call, or cannot be looked at.
QString FileBeingRead(qint64 pid);

// A size field of /proc/<process>/status ("VmHWM", "VmSize"; `process` a pid or "self") in bytes; -1 when it
// cannot be read.
qint64 StatusBytes(const QString& process, const QByteArray& field);

// The process's peak resident memory ("VmHWM") in bytes; -1 when it cannot be read.
inline qint64 PeakResidentBytes(qint64 pid)
{
    return StatusBytes(QString::number(pid), "VmHWM");
}

// The ids of every process /proc lists.
QList<qint64> ProcessIds();

} // namespace testsupport
