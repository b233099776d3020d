// Handlers of the main window's events that belong to other subsystems (start-up, publishing, settings, the
// web viewer). They do nothing until those subsystems give them their bodies: move a handler's definition out
// of this file into the subsystem's own file when it gets one.
#include "app/window/window1.h"

namespace orrimo {

void Window1::CaltoPublish_SelectionChanged() {}

void Window1::CaltoPublish_CellAction(int, int) {}

} // namespace orrimo
