#pragma once
// The counts the preferences file stores ("ConfigNumber", "CalendarsNumber", "configSMTP") and the numbered
// lists they size. A count is never trusted as an amount of work: above kMaxStoredCount the file is damaged
// (cutting the count would make the next save drop the rest), and within bounds only the items the file holds
// are read.
#include <QString>
#include <QStringList>

class plist;
class plistDict;

namespace orrimo {

constexpr int kMaxStoredCount = 10000;

// The numbered lists of each count, as the programs write them.
extern const QStringList kConfigurationLists; // counted by "ConfigNumber"
extern const QStringList kCalendarLists;      // counted by "CalendarsNumber"
extern const QStringList kSmtpRuleLists;      // counted by "configSMTP"

// Why the loaded file cannot be used: its load error, or a stored count above kMaxStoredCount; empty when it
// can. Adds nothing to the tree.
QString UnreadableReason(plist& prefs);

// The number of items to read for `countKey`: its value (a missing key is stored as 0, a negative value reads as
// 0), lowered to the highest item number that any of `lists` holds. Call it on a file UnreadableReason accepted.
int PresentCount(plistDict& root, const QString& countKey, const QStringList& lists);

} // namespace orrimo
