/*
 * Turns single entries of Linux's /proc into values a test can compare. Each call looks afresh and
 * keeps nothing, so an answer describes the moment of the read, and the process may end right
 * after it. An entry that cannot be opened comes back as an empty value, false or -1 rather than
 * as an error.
 */
#include "support/process_stat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/syscall.h>

namespace testsupport {

std::optional<ProcessStat> ReadProcessStat(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "<pid> (<command>) <state> <ppid> <pgrp> <session> …"; the command may itself hold ") ".
    const QByteArray text = file.readAll();
    // The first "(" and the last ")" enclose the command whatever it holds: "7 (a) b) S 1 7 7"
    // gives "a) b".
    const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
    if (open < 0 || close < open || text.size() < close + 3)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    ProcessStat stat;
    stat.command = QString::fromUtf8(text.mid(open + 1, close - open - 1));
    stat.state = fields[0].isEmpty() ? 0 : fields[0][0];
    stat.parent = fields.size() > 1 ? fields[1].toLongLong() : 0;
    // Counted from the state as field 0, the parent is field 1, the group 2 and the session 3; a
    // short line leaves 0.
    stat.session = fields.size() > 3 ? fields[3].toLongLong() : 0;
    return stat;
}

bool ProcessRunning(qint64 pid)
{
    const std::optional<ProcessStat> stat = ReadProcessStat(pid);
    return stat && stat->state != 'Z';
}

QString ProcessExecutable(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

QString FileBeingRead(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // "<call number> <first argument, in hex> ..." while it waits in a call; "running" otherwise.
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    bool numbered = false, described = false;
    const qint64 call = fields.value(0).toLongLong(&numbered);
    // Base 0 lets toLongLong() accept the "0x" prefix. For "running" the first field is no number,
    // so numbered stays false.
    const qint64 descriptor = fields.value(1).toLongLong(&described, 0);
    if (!numbered || !described || call != SYS_read)
        return QString();
    return QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(descriptor)).symLinkTarget();
}

qint64 StatusBytes(const QString& process, const QByteArray& field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(process));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // "VmHWM:\t  12345 kB"
    for (const QByteArray& line : file.readAll().split('\n')) {
        // With the colon the whole name must match, not just its beginning.
        if (!line.startsWith(field + ':'))
            continue;
        bool ok = false;
        // The example line above gives 12345, so the result is 12345 * 1024 = 12641280.
        const qint64 kib = line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kib * 1024 : -1;
    }
    return -1;
}

QList<qint64> ProcessIds()
{
    QList<qint64> ids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric)
            ids.append(pid);
    }
    return ids;
}

} // namespace testsupport
