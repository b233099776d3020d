#pragma once
// A moment in local time with whole-second fields, as the settings store and the programs use it.
#include <QDateTime>
#include <QString>
#include <optional>

namespace platform {

class Date
{
public:
    // The current moment, to the second.
    Date();
    explicit Date(const QDateTime& moment);

    // Local fields; the time of day may lie outside its range and is then carried into the date.
    static std::optional<Date> FromLocalFields(int year, int month, int day, qint64 hour = 0, qint64 minute = 0,
                                               qint64 second = 0);
    static Date FromTotalSeconds(qint64 seconds);

    // Parses "month/day/year" (three decimal numbers, the year written in full); none when it names no date.
    static std::optional<Date> ParseMonthDayYear(const QString& text);

    int Year() const { return m_moment.date().year(); }
    int Month() const { return m_moment.date().month(); }
    int Day() const { return m_moment.date().day(); }
    int Hour() const { return m_moment.time().hour(); }
    int Minute() const { return m_moment.time().minute(); }
    int Second() const { return m_moment.time().second(); }

    qint64 TotalSeconds() const;
    const QDateTime& moment() const { return m_moment; }

    bool operator==(const Date& other) const { return TotalSeconds() == other.TotalSeconds(); }

private:
    QDateTime m_moment;
};

// Whole seconds since the Unix epoch (negative before 1970, rounded down), the one form in which both programs
// store and compare dates and file modification times.
qint64 TotalSeconds(const QDateTime& moment);

// "0" followed by n for n <= 9, else n: two-digit fields of the date text.
QString MakeTwo(int n);

// "YYYY-MM-DDTHH:MM:SSZ" from the date's local fields (no conversion to UTC, though it ends with "Z").
QString DateText(const Date& date);

} // namespace platform
