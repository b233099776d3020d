/*
 * Changes TZ for a scope, calling tzset() after each change because the C library keeps its own
 * copy, and restores an unset TZ as unset.
 */
#include "support/time_zone.h"

#include <QDateTime>
#include <ctime>

namespace testsupport {

ScopedTimeZone::ScopedTimeZone(const char* zone) : m_wasSet(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_wasSet)
        qputenv("TZ", m_previous);
    else
        qunsetenv("TZ");
    tzset();
}

int LocalOffsetAtNoon(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0)).offsetFromUtc();
}

} // namespace testsupport
