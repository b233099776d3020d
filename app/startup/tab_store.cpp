/*
 * Copies what a tab's controls show into the model arrays at one configuration's index; nothing is
 * written to disk here. StoreShownTab picks the storing function from PanelEncours and passes the
 * configuration remembered for that tab. Each of these functions checks the index before it
 * subscripts an array.
 */
#include "app/startup/tab_store.h"

#include "app/startup/config_model.h"
#include "app/window/window1.h"
#include "app/window/window_tabs.h"
#include "platform/gui/list_box.h"
#include "platform/gui/style_grid.h"
#include "plist/value_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace orrimo {

namespace {

QString text(const Window1& w, const char* name)
{
    return w.control<QLineEdit>(QString::fromLatin1(name))->text();
}

bool checked(const Window1& w, const char* name)
{
    return w.control<QCheckBox>(QString::fromLatin1(name))->isChecked();
}

// A popup that shows no row (a stored index it does not have) leaves the stored value as it is.
void storeIndex(const Window1& w, const char* name, int& target)
{
    const int index = w.control<QComboBox>(QString::fromLatin1(name))->currentIndex();
    if (index >= 0)
        target = index;
}

} // namespace

void StoreConfigsTab(Window1& w, int c)
{
    CheckConfigIndex(w, c);
    w.server[c] = text(w, "iPHPServer");
    w.path[c] = text(w, "iPHPPath");
    w.login[c] = text(w, "iPHPLogin");
    w.password[c] = text(w, "iPHPpassword");
    w.passive[c] = checked(w, "iPHPPassive");
    storeIndex(w, "iPHPEncoding", w.encoding[c]);
    // The text becomes a number first and an integer second, the field itself being free text.
    w.Timeout[c] = plisttext::ToInteger(plisttext::NumberOf(text(w, "iPHPTimeout")));
    w.httpaddress[c] = text(w, "InternetAdress");
    storeIndex(w, "Pup_Protocole", w.protocole[c]);
    w.Admin[c] = checked(w, "CBUseAdmini");
}

bool StorePublishMarks(Window1& w, int c)
{
    CheckConfigIndex(w, c);
    auto* grid = w.control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
    // With unequal row counts the marks already stored stay untouched.
    if (grid->Rows() != CalendarRowCount(w))
        return false;
    // Position in the text is the calendar's row: rows checked, unchecked, checked give "TFT".
    QString marks;
    for (int r = 1; r <= grid->Rows(); ++r)
        marks += grid->CellChecked(2, r) ? QLatin1Char('T') : QLatin1Char('F');
    w.ToBePublish[c] = marks;
    return true;
}

void StoreUploadTab(Window1& w, int c)
{
    CheckConfigIndex(w, c);
    // The result is not needed: the e-mail values below are stored even when the marks are not.
    StorePublishMarks(w, c);
    w.EmailAdress[c] = text(w, "EmailName");
    w.EmailChanged[c] = checked(w, "CB_Changed");
    w.message_email[c] = w.control<QPlainTextEdit>(QStringLiteral("Message"))->toPlainText();
    w.subject_email[c] = text(w, "Subject");
}

void StoreSetupTab(Window1& w, int c)
{
    CheckConfigIndex(w, c);
    auto* list = w.control<gui::ListBox>(QStringLiteral("LB_Google"));
    QStringList addresses;
    // Stops one short of the end to leave out the list's last row: four rows give the addresses of
    // rows 0 to 2, and a list of one row or none gives an empty text.
    for (int i = 0; i + 1 < list->ListCount(); ++i)
        addresses.append(list->Cell(i, 0));
    w.SetUpGoogle[c] = addresses.join(QChar(13));
    storeIndex(w, "PupTimeZone", w.SetUpTimeZone[c]);
    storeIndex(w, "PupCharacterSet", w.SetUpCharset[c]);
    storeIndex(w, "PupDayDisplay", w.SetUpDayperWeek[c]);
    storeIndex(w, "PuPView", w.SetUpDefaultView[c]);
    storeIndex(w, "PuPDayStart", w.SetUpFirstDay[c]);
    storeIndex(w, "PuPStartTime", w.SetUpFirstTime[c]);
    storeIndex(w, "PupGridDistance", w.SetUpGridTime[c]);
    storeIndex(w, "PupLanguage", w.SetUpLanguage[c]);
    storeIndex(w, "PuPEndTime", w.SetUpLastTime[c]);
}

// The index comes from the tab's previous_ member and not from its popup, whose current row may
// already be the newly chosen configuration while the fields still show the old one.
void StoreShownTab(Window1& w)
{
    if (w.PanelEncours == kConfigs)
        StoreConfigsTab(w, w.previous_Pup_IPHP);
    else if (w.PanelEncours == kUpload)
        StoreUploadTab(w, w.previous_Pup_upload);
    else if (w.PanelEncours == kSetup)
        StoreSetupTab(w, w.previous_PuPM_Setup);
}

} // namespace orrimo
