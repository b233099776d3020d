#pragma once
// The upload dates both programs keep in the preferences file: the dictionary "CalendarDate", keyed by the
// calendar's number ("1", "2", ...), each a string entry holding whole seconds since the Unix epoch (a date
// before 1970 is written with its "-").
#include <QString>

class plistDict;

// The entry text of a date: the whole number of seconds, rounded, with its sign when negative.
QString StoredDateText(double seconds);

// Stores `value` as a string entry under `key`, first dropping an entry of another type that holds the key
// (the store's setter would otherwise keep the old entry).
void PutStringEntry(plistDict& node, const QString& key, const QString& value);
