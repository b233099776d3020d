/*
 * Checks the item counts stored in the preferences against a limit and against the items really
 * there. Each key list names dictionaries whose own keys are item numbers, and PresentCount looks
 * through them for the highest number in use. It clamps an oversized count silently, whereas
 * UnreadableReason reports one as a reason to refuse the file.
 */
#include "common/stored_counts.h"

#include "plist/plist_file.h"

#include <algorithm>

namespace orrimo {

const QStringList kConfigurationLists = {
    QStringLiteral("ConfigName"),    QStringLiteral("ServerName"),      QStringLiteral("Path"),
    QStringLiteral("Login"),         QStringLiteral("Password"),        QStringLiteral("PassiveMode"),
    QStringLiteral("Encoding"),      QStringLiteral("Timeout"),         QStringLiteral("ToBePublish"),
    QStringLiteral("http_Address"),  QStringLiteral("Email_Address"),   QStringLiteral("Email_Changed"),
    QStringLiteral("Email_Message"), QStringLiteral("Email_Subject"),   QStringLiteral("Protocole"),
    QStringLiteral("UseAdmin"),      QStringLiteral("SetUpDayperWeek"), QStringLiteral("SetUpDefaultView"),
    QStringLiteral("SetUpFirstDay"), QStringLiteral("SetUpFirstTime"),  QStringLiteral("SetUpGridTime"),
    QStringLiteral("SetUpLanguage"), QStringLiteral("SetUpLastTime"),   QStringLiteral("SetUpCharSet"),
    QStringLiteral("SetUpTimeZone"), QStringLiteral("SetUpGoogle")};
const QStringList kCalendarLists = {QStringLiteral("CalendarAbsPath"), QStringLiteral("CalendarFile"),
                                    QStringLiteral("CalendarRename"), QStringLiteral("CalendarDate")};
const QStringList kSmtpRuleLists = {QStringLiteral("IP1"),          QStringLiteral("IP2"),
                                    QStringLiteral("IP3"),          QStringLiteral("IP4"),
                                    QStringLiteral("serverSMTP"),   QStringLiteral("loginSMTP"),
                                    QStringLiteral("passwordSMTP"), QStringLiteral("portSMTP")};

namespace {

const QStringList kCountKeys = {QStringLiteral("ConfigNumber"), QStringLiteral("CalendarsNumber"),
                                QStringLiteral("configSMTP")};

// Existence is tested before the type is asked for, and the type name is compared without regard
// to case.
bool holdsDict(plistDict& root, const QString& key)
{
    return root.Exists(key) && root.GetType(key).compare(QLatin1String("dict"), Qt::CaseInsensitive) == 0;
}

// The highest item number (1 .. bound) among the keys of the dictionary `list`; 0 when none.
int highestItem(plistDict& root, const QString& list, int bound)
{
    if (!holdsDict(root, list))
        return 0;
    const plistDictPtr node = root.child(list);
    int highest = 0;
    for (int i = 0; i < node->count(); ++i) {
        bool number = false;
        // Keys that are not whole numbers are skipped. With a bound of 5, the keys "1", "3", "x"
        // and "9" give 3; gaps do not matter, as the highest number counts and not how many there
        // are.
        const int item = node->KeyAt(i).toInt(&number);
        if (number && item > highest && item <= bound)
            highest = item;
    }
    return highest;
}

} // namespace

QString UnreadableReason(plist& prefs)
{
    // The read error is tested before root is used.
    if (prefs.error)
        return prefs.errorMessage;
    plistDict& root = *prefs.root;
    for (const QString& key : kCountKeys) {
        if (!root.Exists(key))
            continue;
        // A missing count is no error, and a negative one passes here too; PresentCount treats
        // both as 0.
        const int stored = root.GetInteger(key, 0);
        if (stored > kMaxStoredCount)
            return QStringLiteral("%1 is %2, more than %3").arg(key).arg(stored).arg(kMaxStoredCount);
    }
    return QString();
}

int PresentCount(plistDict& root, const QString& countKey, const QStringList& lists)
{
    // The stored count is an upper bound: items numbered above it are ignored, and a negative
    // count gives 0.
    const int stored = std::clamp(root.GetInteger(countKey, 0), 0, kMaxStoredCount);
    int present = 0;
    // The longest list decides: with 5 stored, one list reaching 2 and another reaching 4, the
    // result is 4. Shorter lists may therefore lack entries for the last items.
    for (const QString& list : lists)
        present = std::max(present, highestItem(root, list, stored));
    return present;
}

} // namespace orrimo
