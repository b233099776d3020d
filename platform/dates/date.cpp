#include "platform/dates/date.h"

#include <QTimeZone>

namespace platform {

namespace {

QDateTime wholeSeconds(const QDateTime& moment)
{
    const qint64 ms = moment.toMSecsSinceEpoch();
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(secs);
}

constexpr qint64 kSecondsPerDay = 86400;

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The moment that shows `time` on `date` in local time. A time that the clock skips (the hour lost when summer
// time begins) reads with the offset in force before the change, so it lands after the gap (02:30 -> 03:30).
QDateTime localMoment(const QDate& date, const QTime& time)
{
    const QDateTime moment(date, time);
    if (moment.isValid())
        return moment;
    const int offsetBefore = QDateTime(date.addDays(-1), time).offsetFromUtc();
    const QDateTime asUtc(date, time, Qt::UTC);
    return QDateTime::fromSecsSinceEpoch(asUtc.toSecsSinceEpoch() - offsetBefore);
}

bool parseUnsigned(QStringView text, int& out)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    out = value;
    return true;
}

} // namespace

Date::Date() : m_moment(wholeSeconds(QDateTime::currentDateTime())) {}

Date::Date(const QDateTime& moment) : m_moment(wholeSeconds(moment.toLocalTime())) {}

std::optional<Date> Date::FromLocalFields(int year, int month, int day, qint64 hour, qint64 minute, qint64 second)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    // The time is set as fields of its day (a time of day outside its range first moves the day), never added
    // to midnight as elapsed seconds: on a day the clock changes, 10:00 stays 10:00.
    const qint64 total = hour * 3600 + minute * 60 + second;
    const qint64 days = floorDiv(total, kSecondsPerDay);
    const qint64 ofDay = total - days * kSecondsPerDay;
    const QDate onDay = date.addDays(days);
    if (!onDay.isValid())
        return std::nullopt;
    return Date(localMoment(onDay, QTime(int(ofDay / 3600), int(ofDay / 60 % 60), int(ofDay % 60))));
}

Date Date::FromTotalSeconds(qint64 seconds)
{
    return Date(QDateTime::fromSecsSinceEpoch(seconds));
}

std::optional<Date> Date::ParseMonthDayYear(const QString& text)
{
    const QList<QStringView> fields = QStringView(text).split(u'/');
    if (fields.size() != 3)
        return std::nullopt;
    int month = 0, day = 0, year = 0;
    if (!parseUnsigned(fields[0].trimmed(), month) || !parseUnsigned(fields[1].trimmed(), day) ||
        !parseUnsigned(fields[2].trimmed(), year) || year < 1)
        return std::nullopt;
    return FromLocalFields(year, month, day);
}

qint64 Date::TotalSeconds() const
{
    return platform::TotalSeconds(m_moment);
}

qint64 TotalSeconds(const QDateTime& moment)
{
    const qint64 ms = moment.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

QString MakeTwo(int n)
{
    if (n <= 9)
        return QStringLiteral("0") + QString::number(n);
    return QString::number(n);
}

QString DateText(const Date& date)
{
    QString text;
    text.reserve(20);
    text += QString::number(date.Year());
    text += u'-';
    text += MakeTwo(date.Month());
    text += u'-';
    text += MakeTwo(date.Day());
    text += u'T';
    text += MakeTwo(date.Hour());
    text += u':';
    text += MakeTwo(date.Minute());
    text += u':';
    text += MakeTwo(date.Second());
    text += u'Z';
    return text;
}

} // namespace platform
