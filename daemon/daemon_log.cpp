/*
 * Passes lines to the system log while BooleanLogFile is set; job lines get their prefix first.
 */
#include "daemon/daemon_log.h"

#include "platform/log/system_log.h"

namespace orrimo::daemon {

void Log(const Globals& g, const QString& line)
{
    if (g.BooleanLogFile)
        platform::SystemLog(platform::kLogInformation, line);
}

void LogJob(const Globals& g, const QString& text)
{
    Log(g, kJobPrefix + text);
}

} // namespace orrimo::daemon
