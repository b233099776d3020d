/*
 * Runs the Configs tab's selector, mode popup and folder button. A new selection stores the fields
 * into the configuration they came from, then loads the chosen one. Loading also sets the mode
 * popup, whose handler shows the controls that fit and records the mode.
 */
#include "app/settings/configs_tab.h"

#include "app/settings/configs_fields.h"
#include "app/startup/config_model.h"
#include "app/startup/tab_store.h"
#include "app/window/window1.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orrimo {

namespace {

// Built on first use, so a chooser can be set at any moment, and shared by the setter and
// askForFolder.
FolderChooser& chooser()
{
    static FolderChooser c;
    return c;
}

QString askForFolder(Window1& w)
{
    if (chooser())
        return chooser()();
    return QFileDialog::getExistingDirectory(&w, QString());
}

} // namespace

void SetFolderChooser(FolderChooser c)
{
    chooser() = std::move(c);
}

void Window1::PupM_PHP_Change()
{
    // Creating or deleting a configuration moves the selector under this flag and handles the
    // fields itself.
    if (initialisation)
        return;
    const int chosen = control<QComboBox>(QStringLiteral("PupM_PHP"))->currentIndex();
    if (chosen < 0)
        return;
    // Storing comes first because loading overwrites both the fields and previous_Pup_IPHP. Going
    // from row 0 to row 2 stores into 0, then loads 2.
    StoreConfigsTab(*this, previous_Pup_IPHP);
    LoadConfigsFields(*this, chosen, ConfigsLoad::ShowAndList);
}

void Window1::Pup_Protocole_Change()
{
    const bool local = control<QComboBox>(QStringLiteral("Pup_Protocole"))->currentIndex() == 1;
    for (const char* name : {"iPHPServer", "iPHPLogin", "iPHPpassword", "iPHPPassive", "iPHPTimeout", "iPHPEncoding"})
        control<QWidget>(QString::fromLatin1(name))->setVisible(!local);
    for (int label : {0, 1, 2, 4, 5, 7})
        control<QLabel>(QStringLiteral("StaticText0"), label)->setVisible(!local);
    control<QPushButton>(QStringLiteral("PB_choose"))->setVisible(local);
    control<QWidget>(QStringLiteral("CBUseAdmini"))->setVisible(false);
    // During a load the selector already stands on the configuration being loaded, so the mode is
    // recorded there.
    const int c = control<QComboBox>(QStringLiteral("PupM_PHP"))->currentIndex();
    // Start-up sets the popup before the configurations exist; there is then no configuration to record into.
    if (c >= 0 && c < protocole.size() && c < ConfigCount(*this))
        protocole[c] = local ? 1 : 0;
}

void Window1::PB_choose_Action()
{
    const QString folder = askForFolder(*this);
    if (folder.isEmpty())
        return;
    Local_Folder = folder;
    control<QLineEdit>(QStringLiteral("iPHPPath"))->setText(folder);
    pathencours = control<QLineEdit>(QStringLiteral("iPHPPath"))->text();
    browseserverpush();
}

} // namespace orrimo
