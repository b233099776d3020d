// Handlers of the main window's events that belong to other subsystems (start-up, publishing, settings, the
// web viewer). They do nothing until those subsystems give them their bodies: move a handler's definition out
// of this file into the subsystem's own file when it gets one.
#include "app/window/window1.h"

namespace orrimo {

void Window1::View_Action() {}

void Window1::View_GotFocus() {}

void Window1::ProposeAddress_Action() {}

void Window1::CaltoPublish_SelectionChanged() {}

void Window1::CaltoPublish_CellAction(int, int) {}

void Window1::UploadConfig_Action() {}

void Window1::InstalliPHP_Action() {}

void Window1::UploadConfig1_Action() {}

void Window1::LB_Google_Open() {}

void Window1::LB_Google_CellLostFocus(int, int) {}

bool Window1::LB_Google_CellClick(int, int, int, int)
{
    return false;
}

void Window1::PushButton2_Action() {}

void Window1::allowInstall() {}

} // namespace orrimo
