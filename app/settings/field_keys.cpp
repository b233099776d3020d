// Keys and focus of the Configs and "Upload preference" fields: Return or Enter selects a field's whole text
// and is not inserted; Return or Enter in the path field also lists that folder; the server, login and password
// fields keep the viewer-install button in step; the fields that are not the mail template disable the three
// placeholder buttons when they take the focus.
#include "app/settings/insert_buttons.h"
#include "app/startup/paths.h"
#include "app/window/window1.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace orrimo {

namespace {

bool isReturnOrEnter(const QString& key)
{
    return key == QStringLiteral("\r") || key == QStringLiteral("\x03");
}

// Return or Enter selects the field's whole text and goes no further.
bool selectAllOnReturn(Window1& w, const char* name, const QString& key)
{
    if (!isReturnOrEnter(key))
        return false;
    w.control<QLineEdit>(QString::fromLatin1(name))->selectAll();
    return true;
}

// The install button needs a server, a login and a password.
void followInstallFields(Window1& w)
{
    for (const char* name : {"iPHPServer", "iPHPLogin", "iPHPpassword"}) {
        if (w.control<QLineEdit>(QString::fromLatin1(name))->text().isEmpty()) {
            w.control<QPushButton>(QStringLiteral("InstalliPHP"))->setEnabled(false);
            return;
        }
    }
    w.allowInstall();
}

} // namespace

bool Window1::iPHPServer_KeyDown(const QString& key)
{
    return selectAllOnReturn(*this, "iPHPServer", key);
}

bool Window1::iPHPLogin_KeyDown(const QString& key)
{
    return selectAllOnReturn(*this, "iPHPLogin", key);
}

bool Window1::iPHPpassword_KeyDown(const QString& key)
{
    return selectAllOnReturn(*this, "iPHPpassword", key);
}

bool Window1::InternetAdress_KeyDown(const QString& key)
{
    return selectAllOnReturn(*this, "InternetAdress", key);
}

bool Window1::EF_UploadTime_KeyDown(const QString& key)
{
    return selectAllOnReturn(*this, "EF_UploadTime", key);
}

bool Window1::EmailName_KeyDown(const QString& key)
{
    return selectAllOnReturn(*this, "EmailName", key);
}

bool Window1::EmailSMTP_KeyDown(const QString& key)
{
    return selectAllOnReturn(*this, "EmailSMTP", key);
}

bool Window1::EmailLogin_KeyDown(const QString& key)
{
    return selectAllOnReturn(*this, "EmailLogin", key);
}

bool Window1::EmailPassword_KeyDown(const QString& key)
{
    return selectAllOnReturn(*this, "EmailPassword", key);
}

bool Window1::EmailFrom_KeyDown(const QString& key)
{
    return selectAllOnReturn(*this, "EmailFrom", key);
}

bool Window1::Subject_KeyDown(const QString& key)
{
    return selectAllOnReturn(*this, "Subject", key);
}

// A line break in the body comes from "%return%", never from the key.
bool Window1::Message_KeyDown(const QString& key)
{
    if (!isReturnOrEnter(key))
        return false;
    control<QPlainTextEdit>(QStringLiteral("Message"))->selectAll();
    return true;
}

bool Window1::iPHPPath_KeyDown(const QString& key)
{
    if (!selectAllOnReturn(*this, "iPHPPath", key))
        return false;
    const QString pathText = control<QLineEdit>(QStringLiteral("iPHPPath"))->text();
    if (control<QComboBox>(QStringLiteral("Pup_Protocole"))->currentIndex() == 0) {
        for (const char* name : {"iPHPpassword", "iPHPLogin", "iPHPServer"})
            if (control<QLineEdit>(QString::fromLatin1(name))->text().isEmpty())
                return true;
        browseserverpush();
    } else {
        const platform::FolderItem folder = folderitemfrompath(pathText);
        Local_Folder = folder.isNull() ? QString() : folder.AbsolutePath();
        browseserverpush();
    }
    return true;
}

void Window1::iPHPServer_TextChange()
{
    followInstallFields(*this);
}

void Window1::iPHPLogin_TextChange()
{
    followInstallFields(*this);
}

void Window1::iPHPpassword_TextChange()
{
    followInstallFields(*this);
}

void Window1::iPHPPath_TextChange()
{
    allowInstall();
}

void Window1::EF_UploadTime_GotFocus()
{
    DisableInsertButtons(*this);
}

void Window1::EmailName_GotFocus()
{
    DisableInsertButtons(*this);
}

void Window1::EmailLogin_GotFocus()
{
    DisableInsertButtons(*this);
}

void Window1::EmailPassword_GotFocus()
{
    DisableInsertButtons(*this);
}

void Window1::EmailFrom_GotFocus()
{
    DisableInsertButtons(*this);
}

void Window1::CBLogFile_GotFocus()
{
    DisableInsertButtons(*this);
}

void Window1::Tessaly_GotFocus()
{
    DisableInsertButtons(*this);
}

void Window1::ShowConsole_GotFocus()
{
    DisableInsertButtons(*this);
}

} // namespace orrimo
