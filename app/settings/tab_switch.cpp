// Changing tabs: the fields of the tab left go into the configuration it showed, the tab entered shows the
// configuration chosen on the tab left and is filled from the model, the status timer runs only on
// "Upload preference", and the preferences file is written.
#include "app/publish/page_controls.h"
#include "app/publish/upload_tab.h"
#include "app/settings/configs_fields.h"
#include "app/settings/setup_fields.h"
#include "app/startup/config_model.h"
#include "app/startup/tab_store.h"
#include "app/window/window1.h"
#include "app/window/window_tabs.h"
#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"
#include "platform/timer/timer.h"

#include "app/window/window_tabs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace orrimo {

namespace {

// The configuration selector of a tab (none for "Local calendars").
QString selectorOf(int tab)
{
    switch (tab) {
    case kConfigs:
        return QStringLiteral("PupM_PHP");
    case kSetup:
        return QStringLiteral("PuPM_setup");
    case kUpload:
        return QStringLiteral("PupM_Upload");
    case kBrowse:
        return QStringLiteral("PupM_remove");
    default:
        return QString();
    }
}

void caretAtStart(Window1& w, const char* name)
{
    auto* edit = w.control<QLineEdit>(QString::fromLatin1(name));
    edit->setCursorPosition(0);
    edit->deselect();
}

// The selected row of a selector, the first when none is selected.
int shownConfiguration(Window1& w, const QString& selector)
{
    auto* box = w.control<QComboBox>(selector);
    if (box->currentIndex() < 0)
        box->setCurrentIndex(0);
    return box->currentIndex();
}

void enterConfigsTab(Window1& w)
{
    LoadConfigsFields(w, shownConfiguration(w, QStringLiteral("PupM_PHP")), ConfigsLoad::ShowAndList);
    for (const char* name : {"iPHPServer", "iPHPPath", "iPHPLogin", "iPHPpassword", "iPHPTimeout", "InternetAdress"})
        caretAtStart(w, name);
}

void enterBrowseTab(Window1& w)
{
    shownConfiguration(w, QStringLiteral("PupM_remove"));
    w.control<QPushButton>(QStringLiteral("Deleteicsfile"))->setEnabled(false);
    w.control<gui::StyleGrid>(QStringLiteral("ListBox_remove"))->DeleteAllRows();
    ShowPageControl(w, QStringLiteral("PW_Remove"), true);
    w.list_TabPanel_Remove(w.control<QComboBox>(QStringLiteral("PupM_remove"))->currentIndex());
}

} // namespace

void Window1::TabPanel1_Change()
{
    const int entered = TabPanel1()->Value();
    // A window whose start-up has not loaded a configuration has no tab contents to store or fill.
    if (ConfigCount(*this) == 0 || !ModelConsistent(*this)) {
        PanelEncours = entered;
        return;
    }
    initialisation = true;
    StoreShownTab(*this);

    const QString from = selectorOf(PanelEncours);
    const QString to = selectorOf(entered);
    if (!from.isEmpty() && !to.isEmpty() && from != to)
        control<QComboBox>(to)->setCurrentIndex(control<QComboBox>(from)->currentIndex());

    switch (entered) {
    case kSetup:
        LoadSetupFields(*this, shownConfiguration(*this, QStringLiteral("PuPM_setup")));
        break;
    case kConfigs:
        // The field handlers do their work while the fields are filled (the mode popup shows the right
        // controls); the selectors' handlers stay idle as long as `initialisation` is set.
        enterConfigsTab(*this);
        break;
    case kUpload:
        EnterUploadTab(*this);
        break;
    case kBrowse:
        enterBrowseTab(*this);
        break;
    default:
        break;
    }
    if (entered != kUpload)
        timer(QStringLiteral("TimerStatus"))->setMode(platform::Timer::ModeOff);
    initialisation = false;
    SavePrefs();
    PanelEncours = entered;
}

} // namespace orrimo
