#pragma once
// Runs a test in a given local time zone: sets TZ and re-reads it for the lifetime of the object, then restores
// the zone the program had. Local-time conversions (Qt's and the C library's) follow at once.
#include <QByteArray>

namespace testsupport {

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_wasSet;
    QByteArray m_previous;
};

// The local offset from UTC, in seconds, at noon of that day; a zone whose data is missing reads as UTC (0), so
// tests compare it with the offset they expect before they trust the zone.
int LocalOffsetAtNoon(int year, int month, int day);

} // namespace testsupport
