#include "app/settings/setup_fields.h"

#include "app/startup/config_model.h"
#include "app/startup/tab_store.h"
#include "app/window/window1.h"
#include "platform/gui/list_box.h"

#include <QComboBox>

namespace orrimo {

namespace {

void select(Window1& w, const char* popup, int row)
{
    w.control<QComboBox>(QString::fromLatin1(popup))->setCurrentIndex(row);
}

} // namespace

void LoadSetupFields(Window1& w, int c)
{
    CheckConfigIndex(w, c);
    w.previous_PuPM_Setup = c;
    auto* list = w.control<gui::ListBox>(QStringLiteral("LB_Google"));
    list->DeleteAllRows();
    for (const QString& address : w.SetUpGoogle.at(c).split(QChar(13), Qt::SkipEmptyParts))
        list->AddRow(address);
    list->AddRow(kRemoteCalendarPlaceholder);
    select(w, "PupTimeZone", w.SetUpTimeZone.at(c));
    select(w, "PupCharacterSet", w.SetUpCharset.at(c));
    select(w, "PupDayDisplay", w.SetUpDayperWeek.at(c));
    select(w, "PuPView", w.SetUpDefaultView.at(c));
    select(w, "PuPDayStart", w.SetUpFirstDay.at(c));
    select(w, "PuPStartTime", w.SetUpFirstTime.at(c));
    select(w, "PupGridDistance", w.SetUpGridTime.at(c));
    select(w, "PupLanguage", w.SetUpLanguage.at(c));
    select(w, "PuPEndTime", w.SetUpLastTime.at(c));
}

// The Setup tab's selector: the fields go into the configuration shown so far, the chosen one is shown.
void Window1::PuPM_setup_Change()
{
    if (initialisation)
        return;
    const int chosen = control<QComboBox>(QStringLiteral("PuPM_setup"))->currentIndex();
    if (chosen < 0)
        return;
    StoreSetupTab(*this, previous_PuPM_Setup);
    LoadSetupFields(*this, chosen);
}

} // namespace orrimo
