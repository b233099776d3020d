// Handlers of the main window's events that belong to other subsystems (start-up, publishing, settings, the
// web viewer). They do nothing until those subsystems give them their bodies: move a handler's definition out
// of this file into the subsystem's own file when it gets one.
#include "app/window/window1.h"

namespace orrimo {

void Window1::iPHPServer_TextChange() {}

bool Window1::iPHPServer_KeyDown(const QString&)
{
    return false;
}

void Window1::iPHPLogin_TextChange() {}

bool Window1::iPHPLogin_KeyDown(const QString&)
{
    return false;
}

void Window1::iPHPpassword_TextChange() {}

bool Window1::iPHPpassword_KeyDown(const QString&)
{
    return false;
}

bool Window1::iPHPPath_KeyDown(const QString&)
{
    return false;
}

void Window1::iPHPPath_TextChange() {}

bool Window1::EF_UploadTime_KeyDown(const QString&)
{
    return false;
}

void Window1::EF_UploadTime_GotFocus() {}

void Window1::RenameConfig_Action() {}

void Window1::DeleteConfig_Action() {}

void Window1::Add_Config_Action() {}

void Window1::CBLogFile_GotFocus() {}

void Window1::Tessaly_Action() {}

void Window1::Tessaly_GotFocus() {}

bool Window1::InternetAdress_KeyDown(const QString&)
{
    return false;
}

void Window1::View_Action() {}

void Window1::View_GotFocus() {}

void Window1::ProposeAddress_Action() {}

void Window1::CaltoPublish_SelectionChanged() {}

void Window1::CaltoPublish_CellAction(int, int) {}

void Window1::ShowConsole_Action() {}

void Window1::ShowConsole_GotFocus() {}

void Window1::TimerStatus_Action() {}

bool Window1::EmailName_KeyDown(const QString&)
{
    return false;
}

void Window1::EmailName_GotFocus() {}

bool Window1::EmailSMTP_KeyDown(const QString&)
{
    return false;
}

bool Window1::EmailLogin_KeyDown(const QString&)
{
    return false;
}

void Window1::EmailLogin_GotFocus() {}

bool Window1::EmailPassword_KeyDown(const QString&)
{
    return false;
}

void Window1::EmailPassword_GotFocus() {}

bool Window1::EmailFrom_KeyDown(const QString&)
{
    return false;
}

void Window1::EmailFrom_GotFocus() {}

void Window1::Pup_Protocole_Change() {}

void Window1::PB_choose_Action() {}

void Window1::PupM_PHP_Change() {}

void Window1::EF_NewName_LostFocus() {}

bool Window1::EF_NewName_KeyDown(const QString&)
{
    return false;
}

void Window1::EF_ConfigName_LostFocus() {}

bool Window1::EF_ConfigName_KeyDown(const QString&)
{
    return false;
}

bool Window1::Subject_KeyDown(const QString&)
{
    return false;
}

void Window1::Subject_GotFocus() {}

void Window1::Subject_SelChange() {}

void Window1::Subject_TextChange() {}

void Window1::Subject_LostFocus() {}

bool Window1::Message_KeyDown(const QString&)
{
    return false;
}

void Window1::Message_GotFocus() {}

void Window1::Message_SelChange() {}

void Window1::Message_TextChange() {}

void Window1::Message_LostFocus() {}

void Window1::Insert_Return_Action() {}

void Window1::InsertConfigName_Action() {}

void Window1::InsertUrlAddress_Action() {}

void Window1::PushButton1_Action() {}

void Window1::PuPM_setup_Change() {}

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
