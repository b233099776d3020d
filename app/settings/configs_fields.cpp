#include "app/settings/configs_fields.h"

#include "app/startup/config_model.h"
#include "app/startup/paths.h"
#include "app/window/window1.h"
#include "platform/files/user_folders.h"
#include "platform/gui/style_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace orrimo {

namespace {

QLineEdit* field(Window1& w, const char* name)
{
    return w.control<QLineEdit>(QString::fromLatin1(name));
}

} // namespace

void LoadConfigsFields(Window1& w, int c, ConfigsLoad how)
{
    CheckConfigIndex(w, c);
    w.previous_Pup_IPHP = c;
    field(w, "iPHPServer")->setText(w.server.at(c));
    field(w, "iPHPPath")->setText(w.path.at(c));
    if (how == ConfigsLoad::ShowAndList)
        w.allowInstall();
    w.pathencours = field(w, "iPHPPath")->text();
    field(w, "iPHPLogin")->setText(w.login.at(c));
    field(w, "iPHPpassword")->setText(w.password.at(c));
    w.control<QCheckBox>(QStringLiteral("iPHPPassive"))->setChecked(w.passive.at(c));
    w.control<QComboBox>(QStringLiteral("iPHPEncoding"))->setCurrentIndex(w.encoding.at(c));
    field(w, "iPHPTimeout")->setText(QString::number(w.Timeout.at(c)));
    field(w, "InternetAdress")->setText(w.httpaddress.at(c));
    auto* mode = w.control<QComboBox>(QStringLiteral("Pup_Protocole"));
    const int stored = w.protocole.at(c);
    if (mode->currentIndex() == stored)
        w.Pup_Protocole_Change(); // the popup raises no change for the row it shows; the display must still fit
    else
        mode->setCurrentIndex(stored);
    w.control<QCheckBox>(QStringLiteral("CBUseAdmini"))->setChecked(w.Admin.at(c));

    auto* browser = w.control<gui::StyleGrid>(QStringLiteral("ListBox_server"));
    if (how == ConfigsLoad::ShowOnly) {
        browser->DeleteAllRows();
        return;
    }
    if (w.protocole.at(c) == 1) {
        const platform::FolderItem folder = folderitemfrompath(w.path.at(c));
        if (folder.isNull()) {
            // The browser lists Documents; the path field and the configuration keep the configured text, so
            // that no later store writes the Documents folder into the configuration.
            w.Local_Folder = platform::SpecialFolder::Documents().AbsolutePath();
            w.pathencours = w.Local_Folder;
        } else {
            w.Local_Folder = folder.AbsolutePath();
        }
    }
    browser->DeleteAllRows();
    w.browseserverpush();
}

} // namespace orrimo
