/*
 * Keeps the window's parallel per-configuration arrays in step, so that one index reaches the same
 * configuration in each of them. Values travel as a Configuration: AppendConfiguration spreads one
 * over the arrays and ConfigurationAt gathers it back. The row count of one selector decides how
 * many configurations exist, and the index checks compare against both it and the arrays. A new
 * setting has to be added to the append, remove, gather and size lists alike, or the arrays drift
 * apart unnoticed.
 */
#include "app/startup/config_model.h"

#include "app/window/window1.h"
#include "platform/gui/style_grid.h"

#include <QComboBox>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace orrimo {

int ConfigCount(const Window1& w)
{
    return w.control<QComboBox>(QStringLiteral("PupM_PHP"))->count();
}

int CalendarRowCount(const Window1& w)
{
    return w.control<gui::StyleGrid>(QStringLiteral("local_ics"))->Rows();
}

void CheckCalendarRow(const Window1& w, int r)
{
    // Element 0 of both date lists belongs to no row, hence `>=` against their sizes: with 3 rows
    // they hold 4 elements and r may be 1 to 3.
    if (r < 1 || r > CalendarRowCount(w) || r >= w.moddate.size() || r >= w.moddateRecorded.size())
        throw std::out_of_range("calendar row " + std::to_string(r) + " names no row");
}

// Selector rows and array elements are added in separate steps, so ModelConsistent is false
// between this call and the caller's addItem, whichever comes first.
void AppendConfiguration(Window1& w, const Configuration& c)
{
    w.server.append(c.server);
    w.login.append(c.login);
    w.password.append(c.password);
    w.passive.append(c.passive);
    w.path.append(c.path);
    w.encoding.append(c.encoding);
    w.Timeout.append(c.Timeout);
    w.ToBePublish.append(c.ToBePublish);
    w.failedorok.append(c.failedorok);
    w.httpaddress.append(c.httpaddress);
    w.EmailAdress.append(c.EmailAdress);
    w.protocole.append(c.protocole);
    w.Admin.append(c.Admin);
    w.subject_email.append(c.subject_email);
    w.message_email.append(c.message_email);
    w.EmailChanged.append(c.EmailChanged);
    w.SetUpDefaultView.append(c.SetUpDefaultView);
    w.SetUpLanguage.append(c.SetUpLanguage);
    w.SetUpFirstDay.append(c.SetUpFirstDay);
    w.SetUpDayperWeek.append(c.SetUpDayperWeek);
    w.SetUpFirstTime.append(c.SetUpFirstTime);
    w.SetUpLastTime.append(c.SetUpLastTime);
    w.SetUpGridTime.append(c.SetUpGridTime);
    w.SetUpCharset.append(c.SetUpCharset);
    w.SetUpTimeZone.append(c.SetUpTimeZone);
    w.SetUpGoogle.append(c.SetUpGoogle);
}

Configuration NewConfiguration()
{
    Configuration c;
    c.subject_email = QStringLiteral("Calendars %configname% have been modified");
    c.EmailChanged = false;
    return c;
}

void RemoveConfiguration(Window1& w, int c)
{
    // Checked before the first removal, so a bad index throws with the arrays untouched. The check
    // counts selector rows, so the caller must remove those afterwards: with 3 configurations,
    // dropping the selector row first would make c = 2 fail.
    CheckConfigIndex(w, c);
    auto drop = [c](auto& list) { list.removeAt(c); };
    drop(w.server);
    drop(w.login);
    drop(w.password);
    drop(w.passive);
    drop(w.path);
    drop(w.encoding);
    drop(w.Timeout);
    drop(w.ToBePublish);
    drop(w.failedorok);
    drop(w.httpaddress);
    drop(w.EmailAdress);
    drop(w.protocole);
    drop(w.Admin);
    drop(w.subject_email);
    drop(w.message_email);
    drop(w.EmailChanged);
    drop(w.SetUpDefaultView);
    drop(w.SetUpLanguage);
    drop(w.SetUpFirstDay);
    drop(w.SetUpDayperWeek);
    drop(w.SetUpFirstTime);
    drop(w.SetUpLastTime);
    drop(w.SetUpGridTime);
    drop(w.SetUpCharset);
    drop(w.SetUpTimeZone);
    drop(w.SetUpGoogle);
}

namespace {

template <class List> qsizetype sizeOf(const List& list)
{
    return list.size();
}

std::vector<qsizetype> arraySizes(const Window1& w)
{
    return {sizeOf(w.server),
            sizeOf(w.login),
            sizeOf(w.password),
            sizeOf(w.passive),
            sizeOf(w.path),
            sizeOf(w.encoding),
            sizeOf(w.Timeout),
            sizeOf(w.ToBePublish),
            sizeOf(w.failedorok),
            sizeOf(w.httpaddress),
            sizeOf(w.EmailAdress),
            sizeOf(w.protocole),
            sizeOf(w.Admin),
            sizeOf(w.subject_email),
            sizeOf(w.message_email),
            sizeOf(w.EmailChanged),
            sizeOf(w.SetUpDefaultView),
            sizeOf(w.SetUpLanguage),
            sizeOf(w.SetUpFirstDay),
            sizeOf(w.SetUpDayperWeek),
            sizeOf(w.SetUpFirstTime),
            sizeOf(w.SetUpLastTime),
            sizeOf(w.SetUpGridTime),
            sizeOf(w.SetUpCharset),
            sizeOf(w.SetUpTimeZone),
            sizeOf(w.SetUpGoogle)};
}

qsizetype smallestArray(const Window1& w)
{
    const std::vector<qsizetype> sizes = arraySizes(w);
    // The size list has a fixed, non-zero number of entries, so min_element has a valid result to
    // dereference.
    return *std::min_element(sizes.begin(), sizes.end());
}

} // namespace

void CheckConfigIndex(const Window1& w, int c)
{
    // A selector row alone is not enough: with 3 rows but one array of 2 elements, c = 2 throws
    // here instead of reading past that array's end.
    if (c < 0 || c >= ConfigCount(w) || c >= smallestArray(w))
        throw std::out_of_range("configuration index " + std::to_string(c) + " names no configuration");
}

// Returns copies, so changing the result leaves the window's arrays as they were.
Configuration ConfigurationAt(const Window1& w, int i)
{
    CheckConfigIndex(w, i);
    Configuration c;
    c.server = w.server[i];
    c.login = w.login[i];
    c.password = w.password[i];
    c.passive = w.passive[i];
    c.path = w.path[i];
    c.encoding = w.encoding[i];
    c.Timeout = w.Timeout[i];
    c.ToBePublish = w.ToBePublish[i];
    c.failedorok = w.failedorok[i];
    c.httpaddress = w.httpaddress[i];
    c.EmailAdress = w.EmailAdress[i];
    c.protocole = w.protocole[i];
    c.Admin = w.Admin[i];
    c.subject_email = w.subject_email[i];
    c.message_email = w.message_email[i];
    c.EmailChanged = w.EmailChanged[i];
    c.SetUpDefaultView = w.SetUpDefaultView[i];
    c.SetUpLanguage = w.SetUpLanguage[i];
    c.SetUpFirstDay = w.SetUpFirstDay[i];
    c.SetUpDayperWeek = w.SetUpDayperWeek[i];
    c.SetUpFirstTime = w.SetUpFirstTime[i];
    c.SetUpLastTime = w.SetUpLastTime[i];
    c.SetUpGridTime = w.SetUpGridTime[i];
    c.SetUpCharset = w.SetUpCharset[i];
    c.SetUpTimeZone = w.SetUpTimeZone[i];
    c.SetUpGoogle = w.SetUpGoogle[i];
    return c;
}

bool ModelConsistent(const Window1& w)
{
    // PupM_PHP is the yardstick: the arrays and then the selectors are compared with its row
    // count.
    const int n = ConfigCount(w);
    for (qsizetype size : arraySizes(w))
        if (size != n)
            return false;
    for (const QString& name : kConfigSelectors)
        if (w.control<QComboBox>(name)->count() != n)
            return false;
    const qsizetype rows = CalendarRowCount(w);
    // One element more than the rows, for the unused element 0: an empty grid still needs both
    // lists to hold 1 element.
    return w.moddate.size() == rows + 1 && w.moddateRecorded.size() == rows + 1;
}

} // namespace orrimo
