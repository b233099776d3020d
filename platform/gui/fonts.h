#pragma once
// Fonts sized in pixels, so that captions fit the fixed rectangles of the windows whatever the screen's
// dots per inch: one point of the window layouts is one pixel.
#include <QFont>

namespace gui {

// Size 0 means the system size.
inline constexpr int kSystemFontSize = 13;

QFont controlFont(int size, bool bold = false, bool italic = false);

} // namespace gui
