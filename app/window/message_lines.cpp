/*
 * Maps a tab number to the label that shows that tab's messages, looked up by name in the window
 * on each call, so the window's controls must already exist.
 */
#include "app/window/message_lines.h"

#include "app/window/window1.h"
#include "app/window/window_tabs.h"

#include <QLabel>

namespace orrimo {

QLabel* MessageLine(Window1& w, int tab)
{
    switch (tab) {
    case kSetup:
        return w.control<QLabel>(QStringLiteral("StaticText1"), 0);
    case kLocalCalendars:
        return w.control<QLabel>(QStringLiteral("message_ics"));
    case kUpload:
        return w.control<QLabel>(QStringLiteral("StaticText1"), 8);
    case kBrowse:
        return w.control<QLabel>(QStringLiteral("Message_remove"));
    default:
        return w.control<QLabel>(QStringLiteral("StaticText1"), 6);
    }
}

} // namespace orrimo
