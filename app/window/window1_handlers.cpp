// Handlers of the main window's events that belong to other subsystems (start-up, publishing, settings, the
// web viewer). They do nothing until those subsystems give them their bodies: move a handler's definition out
// of this file into the subsystem's own file when it gets one.
#include "app/window/window1.h"

namespace orrimo {

void Window1::Browse_server_Action() {}

void Window1::PB_NewFolder_Action() {}

bool Window1::EF_NewFolder_KeyDown(const QString&)
{
    return false;
}

void Window1::Back_folder_Action() {}

void Window1::Delete_Folder_Action() {}

void Window1::Deleteicsfile_Action() {}

void Window1::View_Action() {}

void Window1::View_GotFocus() {}

void Window1::ProposeAddress_Action() {}

void Window1::ListBox_server_CellDblClick(int, int, int, int) {}

void Window1::ListBox_server_ControlCreated() {}

void Window1::ListBox_server_SelectionChanged() {}

void Window1::CaltoPublish_SelectionChanged() {}

void Window1::CaltoPublish_CellAction(int, int) {}

void Window1::ListBox_remove_SelectionChanged() {}

void Window1::CB_ShowFolder_Action() {}

void Window1::PupM_remove_Change() {}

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

void Window1::browseserverpush() {}

void Window1::allowInstall() {}

} // namespace orrimo
