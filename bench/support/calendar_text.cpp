/*
 * Builds a calendar from numbered SUMMARY lines.
 */
#include "bench/support/calendar_text.h"

namespace benchsupport {

QByteArray CalendarText(int index, int size)
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    // The closing line adds 15 bytes, so the result has at least size - 1 bytes and overshoots by
    // less than one SUMMARY line.
    for (int n = 0; text.size() < size - 16; ++n)
        text +=
            "SUMMARY:Event " + QByteArray::number(index) + "-" + QByteArray::number(n) + " of a benchmark calendar\r\n";
    return text + "END:VCALENDAR\r\n";
}

} // namespace benchsupport
