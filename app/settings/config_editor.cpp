// Creating, renaming and deleting configurations on the Configs tab. A configuration is element c of each of
// the 26 per-configuration arrays and row c of each of the four selectors; every change here keeps them all of
// one length. The preferences file gets the change at the next full save.
#include "app/settings/configs_fields.h"
#include "app/startup/config_model.h"
#include "app/startup/tab_store.h"
#include "app/window/window1.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orrimo {

namespace {

QLineEdit* edit(Window1& w, const char* name)
{
    return w.control<QLineEdit>(QString::fromLatin1(name));
}

QComboBox* configsSelector(Window1& w)
{
    return w.control<QComboBox>(QStringLiteral("PupM_PHP"));
}

void clearMessage(Window1& w)
{
    w.control<QLabel>(QStringLiteral("StaticText1"), 6)->clear();
}

// Opens a name entry with a proposed name, selected.
void openEntry(Window1& w, QLineEdit* field, const QString& proposal)
{
    field->setText(proposal);
    field->setEnabled(true);
    field->show();
    w.control<QLabel>(QStringLiteral("ST_ConfigName"))->show();
    field->setFocus();
    field->setSelection(0, 30);
    QApplication::beep();
}

// A committed name leaves the field at once, emptied before it is hidden: the focus loss that hiding it causes (or a
// focus coming back later) finds nothing more to commit.
void closeEntry(Window1& w, QLineEdit* field)
{
    field->clear();
    field->hide();
    w.control<QLabel>(QStringLiteral("ST_ConfigName"))->hide();
}

void commitNewConfiguration(Window1& w)
{
    auto* field = edit(w, "EF_ConfigName");
    const QString name = field->text();
    w.initialisation = true;
    StoreConfigsTab(w, w.previous_Pup_IPHP);
    // The arrays grow first, so that no handler run by the rows added below sees a selector longer than them.
    AppendConfiguration(w, NewConfiguration());
    for (const QString& selector : kConfigSelectors)
        w.control<QComboBox>(selector)->addItem(name);
    closeEntry(w, field);
    configsSelector(w)->setCurrentIndex(configsSelector(w)->count() - 1);
    w.initialisation = false;
    LoadConfigsFields(w, configsSelector(w)->currentIndex(), ConfigsLoad::ShowOnly);
}

void commitRename(Window1& w)
{
    auto* field = edit(w, "EF_NewName");
    const QString name = field->text();
    w.initialisation = true;
    const int i = configsSelector(w)->currentIndex();
    if (i >= 0) {
        for (const QString& selector : kConfigSelectors) {
            auto* box = w.control<QComboBox>(selector);
            if (i < box->count())
                box->setItemText(i, name);
        }
    }
    closeEntry(w, field);
    if (i >= 0)
        configsSelector(w)->setCurrentIndex(i);
    w.initialisation = false;
}

} // namespace

void Window1::Add_Config_Action()
{
    clearMessage(*this);
    edit(*this, "EF_NewName")->setEnabled(false);
    openEntry(*this, edit(*this, "EF_ConfigName"), QStringLiteral("NewConfig%1").arg(ConfigCount(*this)));
}

bool Window1::EF_ConfigName_KeyDown(const QString& key)
{
    if ((key == QStringLiteral("\r") || key == QStringLiteral("\x03")) &&
        !edit(*this, "EF_ConfigName")->text().isEmpty())
        commitNewConfiguration(*this);
    return false;
}

void Window1::EF_ConfigName_LostFocus()
{
    if (!edit(*this, "EF_ConfigName")->text().isEmpty())
        commitNewConfiguration(*this);
    if (ConfigCount(*this) > 1)
        control<QPushButton>(QStringLiteral("DeleteConfig"))->setEnabled(true);
}

void Window1::RenameConfig_Action()
{
    clearMessage(*this);
    auto* configName = edit(*this, "EF_ConfigName");
    configName->setEnabled(false);
    configName->hide();
    openEntry(*this, edit(*this, "EF_NewName"), QStringLiteral("NewName%1").arg(ConfigCount(*this)));
}

bool Window1::EF_NewName_KeyDown(const QString& key)
{
    if (key == QStringLiteral("\r") && !edit(*this, "EF_NewName")->text().isEmpty())
        commitRename(*this);
    return false;
}

void Window1::EF_NewName_LostFocus()
{
    if (!edit(*this, "EF_NewName")->text().isEmpty())
        commitRename(*this);
}

void Window1::DeleteConfig_Action()
{
    clearMessage(*this);
    const int n = ConfigCount(*this);
    const int k = configsSelector(*this)->currentIndex();
    if (n < 2 || k < 0 || !ModelConsistent(*this))
        return;
    initialisation = true;
    RemoveConfiguration(*this, k);
    for (const QString& selector : kConfigSelectors)
        control<QComboBox>(selector)->removeItem(k);
    configsSelector(*this)->setCurrentIndex(k > 0 ? k - 1 : 0);
    if (ConfigCount(*this) == 1)
        control<QPushButton>(QStringLiteral("DeleteConfig"))->setEnabled(false);
    LoadConfigsFields(*this, configsSelector(*this)->currentIndex(), ConfigsLoad::ShowOnly);
    initialisation = false;
}

} // namespace orrimo
