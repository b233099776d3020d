#pragma once
// The calendars the publishing benchmarks upload.
#include <QByteArray>

namespace benchsupport {

// A calendar of about `size` bytes in CR LF lines, as calendar programs write them; `index` makes each one differ.
QByteArray CalendarText(int index, int size);

} // namespace benchsupport
