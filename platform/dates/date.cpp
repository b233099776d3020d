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
    const QDateTime start = date.startOfDay();
    return Date(start.addSecs(hour * 3600 + minute * 60 + second));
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
