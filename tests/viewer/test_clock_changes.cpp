// The calendar viewer's repetitions where a zone's clock changes, shown by index.php under php-cli in every view,
// with the page's zone set to the series' zone and to UTC. A repetition keeps the clock time its series' start is
// written with, placed in the zone anew on its own day: on a day that skips that time (the hour a change to summer
// time skips) it is read with the offset before the change, so 02:30 shows as 03:30; a time that occurs twice
// (the hour repeated when summer time ends) is its first occurrence. EXDATE and RECURRENCE-ID name repetitions so
// placed, and an RDATE given as a date takes the same clock time.
#include "viewer_php_fixture.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

using namespace viewertest;

namespace {

// Berlin's rules as a file defines them: summer time from the last Sunday of March, 02:00, to the last Sunday of
// October, 03:00.
const QByteArray kOwnBerlin = "BEGIN:VTIMEZONE\nTZID:Own Berlin\n"
                              "BEGIN:DAYLIGHT\nDTSTART:19810329T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
                              "TZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\n"
                              "BEGIN:STANDARD\nDTSTART:19961027T030000\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\n"
                              "TZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\nEND:VTIMEZONE\n";

// Daily at 02:30 in `tzid` from 30 March 2025, when Berlin's clocks go from 02:00 to 03:00, five times; 1 April
// excluded, 2 April moved to 10:00.
QByteArray DailyFromTheSkippedHour(const QByteArray& tzid)
{
    return vevent("UID:daily\nDTSTART;TZID=" + tzid +
                  ":20250330T023000\nDURATION:PT30M\nRRULE:FREQ=DAILY;COUNT=5\n"
                  "EXDATE;TZID=" +
                  tzid + ":20250401T023000\nSUMMARY:daily\n") +
           vevent("UID:daily\nRECURRENCE-ID;TZID=" + tzid + ":20250402T023000\nDTSTART;TZID=" + tzid +
                  ":20250402T100000\nDURATION:PT30M\nSUMMARY:moved\n");
}

struct ClockChangeCase
{
    const char* name;
    const char* zone; // the series' zone, as the page's settings name it
    QByteArray events;
    QStringList dates; // the days each view is asked for
    // Each occurrence's start, with the offset it has in the series' zone, and its title.
    QList<std::pair<const char*, const char*>> occurrences;
};

const QList<ClockChangeCase>& ClockChangeCases()
{
    static const QList<ClockChangeCase> cases = {
        {"daily from the hour skipped in Berlin, with an excluded and a moved repetition",
         "Europe/Berlin",
         DailyFromTheSkippedHour("Europe/Berlin"),
         {"20250331", "20250402"},
         {{"2025-03-30T03:30:00+02:00", "daily"},
          {"2025-03-31T02:30:00+02:00", "daily"},
          {"2025-04-02T10:00:00+02:00", "moved"},
          {"2025-04-03T02:30:00+02:00", "daily"}}},

        {"the same in a zone the file defines",
         "Europe/Berlin",
         kOwnBerlin + DailyFromTheSkippedHour("Own Berlin"),
         {"20250331", "20250402"},
         {{"2025-03-30T03:30:00+02:00", "daily"},
          {"2025-03-31T02:30:00+02:00", "daily"},
          {"2025-04-02T10:00:00+02:00", "moved"},
          {"2025-04-03T02:30:00+02:00", "daily"}}},

        {"a change of this and the later repetitions, named in the hour skipped, moves them all to its time",
         "Europe/Berlin",
         vevent("UID:onward\nDTSTART;TZID=Europe/Berlin:20250330T023000\nDURATION:PT30M\nRRULE:FREQ=DAILY;COUNT=3\n"
                "SUMMARY:daily\n") +
             vevent("UID:onward\nRECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Berlin:20250330T023000\n"
                    "DTSTART;TZID=Europe/Berlin:20250330T100000\nDURATION:PT30M\nSUMMARY:from now on\n"),
         {"20250331"},
         {{"2025-03-30T10:00:00+02:00", "from now on"},
          {"2025-03-31T10:00:00+02:00", "from now on"},
          {"2025-04-01T10:00:00+02:00", "from now on"}}},

        {"weekly from the hour skipped in Chicago, with an excluded repetition",
         "America/Chicago",
         vevent("DTSTART;TZID=America/Chicago:20250309T021500\nDURATION:PT45M\nRRULE:FREQ=WEEKLY;COUNT=4\n"
                "EXDATE;TZID=America/Chicago:20250323T021500\nSUMMARY:weekly\n"),
         {"20250316"},
         {{"2025-03-09T03:15:00-05:00", "weekly"},
          {"2025-03-16T02:15:00-05:00", "weekly"},
          {"2025-03-30T02:15:00-05:00", "weekly"}}},

        {"days added by RDATE take the written time, the skipped hour's day of the next year too",
         "Europe/Berlin",
         vevent("DTSTART;TZID=Europe/Berlin:20250330T023000\nDURATION:PT30M\n"
                "RDATE;VALUE=DATE:20250330,20250402,20260329\nSUMMARY:added days\n"),
         {"20250402", "20260329"},
         {{"2025-03-30T03:30:00+02:00", "added days"},
          {"2025-04-02T02:30:00+02:00", "added days"},
          {"2026-03-29T03:30:00+02:00", "added days"}}},

        {"the hour repeated in Berlin is its first occurrence, reached by a series and starting one",
         "Europe/Berlin",
         vevent("DTSTART;TZID=Europe/Berlin:20251025T023000\nDURATION:PT30M\nRRULE:FREQ=DAILY;COUNT=3\n"
                "SUMMARY:into the repeated hour\n") +
             vevent("DTSTART;TZID=Europe/Berlin:20251026T021500\nDURATION:PT30M\nRRULE:FREQ=WEEKLY;COUNT=2\n"
                    "SUMMARY:from the repeated hour\n"),
         {"20251026"},
         {{"2025-10-25T02:30:00+02:00", "into the repeated hour"},
          {"2025-10-26T02:30:00+02:00", "into the repeated hour"},
          {"2025-10-27T02:30:00+01:00", "into the repeated hour"},
          {"2025-10-26T02:15:00+02:00", "from the repeated hour"},
          {"2025-11-02T02:15:00+01:00", "from the repeated hour"}}},
    };
    return cases;
}

// The occurrences of a case that start on the days a page shows, as a page in `zone` lists them.
QList<ShownEvent> ExpectedOn(const QList<QDate>& days, const ClockChangeCase& c, const QTimeZone& zone)
{
    QList<ShownEvent> expected;
    for (const auto& [start, title] : c.occurrences) {
        const QDateTime instant = QDateTime::fromString(QString::fromLatin1(start), Qt::ISODate);
        EXPECT_TRUE(instant.isValid()) << start;
        const QDateTime shown = instant.toTimeZone(zone);
        if (days.contains(shown.date()))
            expected.append({QStringLiteral("Work"), shown.date().toString(Qt::ISODate),
                             shown.time().toString(QStringLiteral("HH:mm")), QString::fromUtf8(title)});
    }
    std::sort(expected.begin(), expected.end());
    return expected;
}

// The page took the clock time of every later repetition from the start as moved out of the skipped hour (03:30,
// an hour late), so EXDATE and RECURRENCE-ID, written at 02:30, named none of them: an excluded day showed, and a
// moved one showed twice; RDATE's days came at 03:30 too.
TEST_F(ViewerPhpTest, RepetitionsOfASeriesStartingInASkippedHourKeepItsWrittenClockTimeAndItsExceptions)
{
    for (const ClockChangeCase& c : ClockChangeCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emptyCalendars());
        write(QStringLiteral("calendars/work.ics"), vevents(c.events));
        for (const char* pageZone : {c.zone, "UTC"}) {
            SCOPED_TRACE(pageZone);
            orrimo::ViewerChoices choices;
            choices.timezone = QString::fromLatin1(pageZone);
            configure(choices);
            const QTimeZone zone(pageZone);
            ASSERT_TRUE(zone.isValid()) << pageZone << " is not a zone of this machine (tzdata)";
            for (const QString& date : c.dates) {
                for (const QString& view : kViews) {
                    SCOPED_TRACE((view + u' ' + date).toStdString());
                    const QString page = render(QStringLiteral("view=%1&date=%2").arg(view, date));
                    ASSERT_EQ(BodyAttribute(page, QStringLiteral("data-view")), view);
                    const QList<QDate> days = DaysShown(page);
                    ASSERT_FALSE(days.isEmpty()) << Excerpt(page);
                    EXPECT_EQ(ShownEvents(page), ExpectedOn(days, c, zone)) << Excerpt(page);
                }
            }
        }
    }
}

} // namespace
