#pragma once
// Item lists of the viewer settings popups whose position is stored in the preferences file.
#include <QStringList>

namespace orrimo {

// "0000", "0100", ... "2300".
QStringList hourItems();
// "Same as Server" and 488 zone names (489 items).
QStringList timeZoneItems();

} // namespace orrimo
