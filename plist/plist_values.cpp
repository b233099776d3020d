// Typed getters and setters: texts are converted at every call, a missing key is stored with its default.
#include "plist/plist_dict.h"
#include "plist/value_text.h"

// Keeps each value as text beside a type name and converts it on the way in and out. A setter asks
// CheckType first and leaves the store alone when that returns 0; otherwise it hands the converted
// text to store. A getter first stores the default under a missing key, so reading can change the
// dictionary, and then reads the entry back. Failures are reported through SetError together with
// a fallback result, so a caller that must tell a real 0 or false from a failure has to look at
// the error state.
QString plistDict::GetValue(const QString& key, const QString& defaultValue)
{
    if (!Exists(key))
        SetString(key, defaultValue);
    // Reset only after the default is stored, so an error raised by that store is cleared too.
    SetError(false, QString());
    const int at = find(key);
    // Still missing here when SetString did not store the default.
    if (at < 0)
        return QString();
    const Entry& entry = m_entries[at];
    if (entry.hasValue)
        return TypeOK(key) ? entry.value : QString();
    SetError(true, QStringLiteral("Key ") + key + QStringLiteral(" does not exist"));
    return QString();
}

QString plistDict::GetString(const QString& key, const QString& defaultValue)
{
    return GetValue(key, defaultValue);
}

QString plistDict::GetData(const QString& key, const QString& defaultValue)
{
    return GetValue(key, defaultValue);
}

int plistDict::GetInteger(const QString& key, int defaultValue)
{
    if (!Exists(key))
        SetInteger(key, defaultValue);
    if (!TypeOK(key))
        return 0;
    // A date is refused because its text begins with a number: "2024-05-01" would otherwise read
    // as 2024.
    if (find(key) >= 0 && m_entries[find(key)].kind == Kind::Date) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        return -1;
    }
    // The fraction is dropped, not rounded: a stored "3.9" gives 3, and a text without a leading
    // number gives 0.
    return plisttext::ToInteger(plisttext::NumberOf(GetValue(key)));
}

double plistDict::GetDouble(const QString& key, double defaultValue)
{
    if (!Exists(key))
        SetDouble(key, defaultValue);
    if (!TypeOK(key))
        return 0;
    if (find(key) >= 0 && m_entries[find(key)].kind == Kind::Date) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        return -1.0;
    }
    return plisttext::NumberOf(GetValue(key));
}

double plistDict::GetReal(const QString& key, double defaultValue)
{
    // Stored here first, so GetDouble normally finds the key present and does not use its own
    // default.
    if (!Exists(key))
        SetReal(key, defaultValue);
    return GetDouble(key, defaultValue);
}

bool plistDict::GetBoolean(const QString& key, bool defaultValue)
{
    if (!Exists(key))
        SetBoolean(key, defaultValue);
    const int at = find(key);
    if (at < 0)
        return false;
    const Entry& entry = m_entries[at];
    // No conversion from other types: a string "true" is a type mismatch and gives false.
    if (entry.kind != Kind::Boolean) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + entry.type);
        return false;
    }
    return entry.value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::optional<platform::Date> plistDict::GetDate(const QString& key, const platform::Date& defaultValue)
{
    if (!Exists(key))
        SetDate(key, defaultValue);
    if (!TypeOK(key))
        return std::nullopt;
    // The views below point into this string, so it must stay a named local for as long as they
    // are used.
    const QString text = GetValue(key);
    QStringView datePart(text);
    QStringView timePart;
    const qsizetype t = text.indexOf(u'T', 0, Qt::CaseInsensitive);
    if (t >= 0) {
        datePart = QStringView(text).left(t);
        timePart = QStringView(text).mid(t + 1);
        if (timePart.endsWith(u'Z', Qt::CaseInsensitive))
            timePart.chop(1);
    }
    const QList<QStringView> fields = datePart.split(u'-');
    // Gives an empty view for a part that is not there, so short texts do not index past the list.
    auto field = [](const QList<QStringView>& list, int i) { return i < list.size() ? list[i] : QStringView(); };
    // Reordered for the parser: "2024-05-01" becomes "05/01/2024".
    const QString monthDayYear =
        field(fields, 1).toString() + u'/' + field(fields, 2).toString() + u'/' + field(fields, 0).toString();
    const std::optional<platform::Date> day = platform::Date::ParseMonthDayYear(monthDayYear);
    if (!day) {
        SetError(true, QStringLiteral("Could not create date object from ") + key + u'(' + text + u')');
        return std::nullopt;
    }
    if (timePart.isEmpty())
        return day;
    const QList<QStringView> times = timePart.split(u':');
    // Missing parts count as 0 and fractions are dropped: "10:20" gives 10, 20, 0 and seconds of
    // "30.25" give 30.
    const int hour = plisttext::ToInteger(plisttext::NumberOf(field(times, 0)));
    const int minute = plisttext::ToInteger(plisttext::NumberOf(field(times, 1)));
    const int second = plisttext::ToInteger(plisttext::NumberOf(field(times, 2)));
    return platform::Date::FromLocalFields(day->Year(), day->Month(), day->Day(), hour, minute, second);
}

void plistDict::SetString(const QString& key, const QString& value)
{
    if (CheckType(key, QStringLiteral("string")) == 0)
        return;
    store(key, QStringLiteral("string"), value);
}

// Takes a double, so whole numbers beyond 32 bits can be stored: 5000000000 is kept in full,
// though GetInteger clamps it to 2147483647 when reading.
void plistDict::SetInteger(const QString& key, double value)
{
    if (CheckType(key, QStringLiteral("integer")) == 0)
        return;
    store(key, QStringLiteral("integer"), plisttext::IntegerText(value));
}

void plistDict::SetDouble(const QString& key, double value)
{
    if (CheckType(key, QStringLiteral("real")) == 0)
        return;
    store(key, QStringLiteral("real"), plisttext::RealText(value));
}

void plistDict::SetReal(const QString& key, double value)
{
    SetDouble(key, value);
}

void plistDict::SetBoolean(const QString& key, bool value)
{
    if (CheckType(key, QStringLiteral("boolean")) == 0)
        return;
    store(key, QStringLiteral("boolean"), value ? QStringLiteral("true") : QStringLiteral("false"));
}

void plistDict::SetDate(const QString& key, const platform::Date& value)
{
    if (CheckType(key, QStringLiteral("date")) == 0)
        return;
    store(key, QStringLiteral("date"), platform::DateText(value));
}

void plistDict::SetData(const QString& key, const QString& value)
{
    // Stores over an entry of any type; a container entry loses its child nodes.
    const int at = find(key);
    if (at >= 0 && (m_entries[at].kind == Kind::Dict || m_entries[at].kind == Kind::Array)) {
        // A key can name several children, and each erase shifts the later positions, so the
        // lookup is repeated until no position from 1 up is left. Both vectors are erased at the
        // same index because they run in parallel.
        for (int k = childPosition(key, true); k >= 1; k = childPosition(key, true)) {
            children.erase(children.begin() + k);
            childrenNames.erase(childrenNames.begin() + k);
        }
    }
    store(key, QStringLiteral("data"), value);
}
