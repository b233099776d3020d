#include "platform/log/system_log.h"

#include <QByteArray>

#include <syslog.h>

namespace platform {

namespace {

SystemLogSink& sink()
{
    static SystemLogSink s;
    return s;
}

// openlog keeps the pointer it is given, so the identity must outlive every later call.
QByteArray& identityBytes()
{
    static QByteArray bytes;
    return bytes;
}

int priorityFor(int level)
{
    switch (level) {
    case 1006:
        return LOG_INFO;
    default:
        return LOG_NOTICE;
    }
}

} // namespace

void OpenSystemLog(const QString& identity)
{
    identityBytes() = identity.toUtf8();
    ::openlog(identityBytes().constData(), LOG_PID, LOG_USER);
}

void SystemLog(int level, const QString& line)
{
    if (sink()) {
        sink()(level, line);
        return;
    }
    ::syslog(priorityFor(level), "%s", line.toUtf8().constData());
}

void SetSystemLogSink(SystemLogSink s)
{
    sink() = std::move(s);
}

} // namespace platform
