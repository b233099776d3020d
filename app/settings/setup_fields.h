#pragma once
// The Setup tab's fields of one configuration: the remote calendar addresses (the rows of LB_Google before its
// placeholder row) and the nine viewer popups.
#include <QString>

namespace orrimo {

class Window1;

// The last row of LB_Google, never stored.
inline const QString kRemoteCalendarPlaceholder = QStringLiteral("Enter a remote ical file adress");

// Fills the Setup tab from configuration c (checked) and makes it the one the tab shows (previous_PuPM_Setup).
void LoadSetupFields(Window1& w, int c);

} // namespace orrimo
