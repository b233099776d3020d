#include "app/settings/setup_fields.h"

#include "app/startup/config_model.h"
#include "app/startup/tab_store.h"
#include "app/window/window1.h"
#include "platform/gui/list_box.h"

#include <QComboBox>

namespace orrimo {

namespace {

// A stored row the popup does not have (from an edited preferences file) shows the default row, so that the tab
// never shows, nor the viewer's settings file receives, an empty choice.
void select(Window1& w, const char* popup, int row, int defaultRow)
{
    auto* box = w.control<QComboBox>(QString::fromLatin1(popup));
    box->setCurrentIndex(row >= 0 && row < box->count() ? row : defaultRow);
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
    const Configuration defaults;
    select(w, "PupTimeZone", w.SetUpTimeZone.at(c), defaults.SetUpTimeZone);
    select(w, "PupCharacterSet", w.SetUpCharset.at(c), defaults.SetUpCharset);
    select(w, "PupDayDisplay", w.SetUpDayperWeek.at(c), defaults.SetUpDayperWeek);
    select(w, "PuPView", w.SetUpDefaultView.at(c), defaults.SetUpDefaultView);
    select(w, "PuPDayStart", w.SetUpFirstDay.at(c), defaults.SetUpFirstDay);
    select(w, "PuPStartTime", w.SetUpFirstTime.at(c), defaults.SetUpFirstTime);
    select(w, "PupGridDistance", w.SetUpGridTime.at(c), defaults.SetUpGridTime);
    select(w, "PupLanguage", w.SetUpLanguage.at(c), defaults.SetUpLanguage);
    select(w, "PuPEndTime", w.SetUpLastTime.at(c), defaults.SetUpLastTime);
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
