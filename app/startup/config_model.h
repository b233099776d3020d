#pragma once
// The configuration model kept on the main window: configuration c (from 0) is element c of each of the 26
// per-configuration arrays and row c of each of the four configuration selectors; the calendar rows are the rows
// of `local_ics` (from 1) with `moddate`. These helpers keep the arrays in step and check every index.
#include "common/config_defaults.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace orrimo {

class Window1;

using ::kDefaultEmailMessage;
using ::kDefaultEmailSubject;

// The values of one configuration; a default-constructed one holds every default.
struct Configuration
{
    QString server;
    QString login;
    QString password;
    bool passive = false;
    QString path;
    int encoding = 0;
    int Timeout = 30;
    QString ToBePublish;
    QString failedorok;
    QString httpaddress;
    QString EmailAdress;
    int protocole = 0;
    bool Admin = false;
    QString subject_email = kDefaultEmailSubject;
    QString message_email = kDefaultEmailMessage;
    bool EmailChanged = true;
    int SetUpDefaultView = 1;
    int SetUpLanguage = 3;
    int SetUpFirstDay = 0;
    int SetUpDayperWeek = 5;
    int SetUpFirstTime = 7;
    int SetUpLastTime = 20;
    int SetUpGridTime = 0;
    int SetUpCharset = 0;
    int SetUpTimeZone = 0;
    QString SetUpGoogle;
};

// The four configuration selectors, in the order start-up fills them.
inline const QStringList kConfigSelectors = {QStringLiteral("PupM_PHP"), QStringLiteral("PupM_Upload"),
                                             QStringLiteral("PupM_remove"), QStringLiteral("PuPM_setup")};

// Number of configurations: the rows of `PupM_PHP`.
int ConfigCount(const Window1& w);

// Appends a configuration's values to all 26 arrays (the selectors are filled by the caller).
void AppendConfiguration(Window1& w, const Configuration& config);

// The values a configuration created in the window starts with (it differs from one read without keys: its
// subject names the configuration and its "changed calendars only" switch is off).
Configuration NewConfiguration();

// Removes element c of all 26 arrays, the later configurations moving down by one (the selectors are the
// caller's); throws std::out_of_range when c names none.
void RemoveConfiguration(Window1& w, int c);

// The values of configuration c; throws std::out_of_range when c names none.
Configuration ConfigurationAt(const Window1& w, int c);

// Throws std::out_of_range unless 0 <= c < the number of configurations and every array has element c.
void CheckConfigIndex(const Window1& w, int c);

// Number of calendar rows (the rows of `local_ics`).
int CalendarRowCount(const Window1& w);

// Throws std::out_of_range unless 1 <= r <= the number of calendar rows and `moddate` and `moddateRecorded` have
// element r.
void CheckCalendarRow(const Window1& w, int r);

// Whether every array has one element per configuration and `moddate` one element more than `local_ics` rows.
bool ModelConsistent(const Window1& w);

} // namespace orrimo
