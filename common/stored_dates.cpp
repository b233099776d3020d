/*
 * Turns dates into whole-second text and replaces entries of another type before storing a string.
 */
#include "common/stored_dates.h"

#include "plist/plist_dict.h"

#include <cmath>

QString StoredDateText(double seconds)
{
    // llround takes halves away from zero: -1.5 gives "-2".
    return QString::number(qint64(std::llround(seconds)));
}

void PutStringEntry(plistDict& node, const QString& key, const QString& value)
{
    if (node.Exists(key) && node.GetType(key).compare(QStringLiteral("string"), Qt::CaseInsensitive) != 0)
        node.Remove(key);
    node.SetString(key, value);
}
