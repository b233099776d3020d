/*
 * Each call reads its /proc file afresh and cuts the wanted figures out of the text; nothing is
 * cached.
 */
#include "bench/support/proc_status.h"

#include <QFile>
#include <QList>

namespace benchsupport {

QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' ')) : QString();
}

long StatusKiB(const QString& process, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps "VmRSS" from matching a longer field name; "VmRSS:  1234 kB" then trims to
    // "1234 kB" and gives 1234.
    const QByteArray prefix = field + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace benchsupport
