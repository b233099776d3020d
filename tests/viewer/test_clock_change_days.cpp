// The days the calendar viewer shows an occurrence on where a zone's clock changes, by index.php under php-cli in
// the day, week and month views, with the page's zone set to the events' zone and to UTC: a DURATION's days are
// days of the clock (a day of 23 or 25 hours is one day) under a zone PHP knows as under one the file defines, for
// a series as for a single event; a rule of a file's zone ends at the instant its UNTIL names, that onset included;
// and a view's first day begins at its first instant, the earlier midnight where midnight occurs twice. On a day
// whose midnight is skipped or repeated, an event is on the days it shares an instant with, an all-day event on its
// dates, and an hour through a repeated hour is labelled with its end. Each case lists its occurrences as instants
// (an all-day one as dates); what each view prints of them is worked out here from the page's zone.
#include "viewer_php_fixture.h"

#include <QDateTime>
#include <QTimeZone>

using namespace viewertest;

namespace {

// Berlin's rules as a file defines them (summer time from the last Sunday of March, 02:00, to the last Sunday of
// October, 03:00), under `tzid`.
QByteArray OwnBerlin(const QByteArray& tzid)
{
    return "BEGIN:VTIMEZONE\nTZID:" + tzid +
           "\nBEGIN:STANDARD\nDTSTART:19961027T030000\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\n"
           "TZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
           "BEGIN:DAYLIGHT\nDTSTART:19810329T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
           "TZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\nEND:VTIMEZONE\n";
}

// Berlin's rules again, the summer rule ending with its onset of 31 March 2024 (02:00 +0100, 01:00 UTC, the
// instant its UNTIL names) and a rule of the same change taking over from 2025.
const QByteArray kBerlinWithARuleEnded =
    "BEGIN:VTIMEZONE\nTZID:Office\n"
    "BEGIN:STANDARD\nDTSTART:19961027T030000\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\n"
    "TZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
    "BEGIN:DAYLIGHT\nDTSTART:19810329T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;UNTIL=20240331T010000Z\n"
    "TZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\n"
    "BEGIN:DAYLIGHT\nDTSTART:20250330T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
    "TZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\nEND:VTIMEZONE\n";

// A day long, daily in `tzid` from 30 March 2025, the day Berlin's clocks skip 02:00-03:00: three times from
// 00:30, and twice from 02:30, which that day reads as 03:30.
QByteArray DaysFromTheShortDay(const QByteArray& tzid)
{
    return vevent("DTSTART;TZID=" + tzid +
                  ":20250330T003000\nDURATION:P1D\nRRULE:FREQ=DAILY;COUNT=3\nSUMMARY:a day\n") +
           vevent("DTSTART;TZID=" + tzid +
                  ":20250330T023000\nDURATION:P1D\nRRULE:FREQ=DAILY;COUNT=2\nSUMMARY:from the skipped hour\n");
}

struct Occurrence
{
    const char* start; // ISO 8601 with the offset it has in the events' zone; of an all-day one, its first date
    const char* end;   // of an all-day one, the date after its last
    const char* title;
    bool allDay = false;
};

struct ClockDaysCase
{
    const char* name;
    const char* zone; // the events' zone, as the page's settings name it
    QByteArray calendar;
    QStringList pages; // "view date"
    QList<Occurrence> occurrences;
};

const QList<Occurrence> kDaysFromTheShortDay = {
    {"2025-03-30T00:30:00+01:00", "2025-03-31T00:30:00+02:00", "a day"},
    {"2025-03-31T00:30:00+02:00", "2025-04-01T00:30:00+02:00", "a day"},
    {"2025-04-01T00:30:00+02:00", "2025-04-02T00:30:00+02:00", "a day"},
    {"2025-03-30T03:30:00+02:00", "2025-03-31T02:30:00+02:00", "from the skipped hour"},
    {"2025-03-31T02:30:00+02:00", "2025-04-01T02:30:00+02:00", "from the skipped hour"}};
const QStringList kDaysAroundTheShortDay = {"day 20250330",  "day 20250331",  "day 20250401",  "day 20250402",
                                            "week 20250329", "week 20250330", "month 20250315"};

const QList<ClockDaysCase>& ClockDaysCases()
{
    static const QList<ClockDaysCase> cases = {
        {"a day's DURATION from Berlin's 23-hour day ends at the written clock time on each next day", "Europe/Berlin",
         vevents(DaysFromTheShortDay("Europe/Berlin")), kDaysAroundTheShortDay, kDaysFromTheShortDay},

        {"the same in a zone the file defines", "Europe/Berlin",
         vevents(OwnBerlin("Own Berlin") + DaysFromTheShortDay("Own Berlin")), kDaysAroundTheShortDay,
         kDaysFromTheShortDay},

        {"a day's DURATION from Godthab's 25-hour day, at its change to winter time, lasts 25 hours once only",
         "America/Godthab",
         vevents(vevent("DTSTART;TZID=America/Godthab:20251025T000000\nDURATION:P1D\nRRULE:FREQ=DAILY;COUNT=3\n"
                        "SUMMARY:a day\n")),
         {"day 20251025", "day 20251026", "day 20251027", "day 20251028", "week 20251019", "week 20251026",
          "month 20251015"},
         {{"2025-10-25T00:00:00-01:00", "2025-10-26T00:00:00-02:00", "a day"},
          {"2025-10-26T00:00:00-02:00", "2025-10-27T00:00:00-02:00", "a day"},
          {"2025-10-27T00:00:00-02:00", "2025-10-28T00:00:00-02:00", "a day"}}},

        {"a single event of a day's DURATION in a zone the file defines ends across the change at its clock time",
         "Europe/Berlin",
         vevents(OwnBerlin("Custom Berlin") +
                 vevent("DTSTART;TZID=Custom Berlin:20250329T233000\nDURATION:P1D\nSUMMARY:a day\n")),
         {"day 20250329", "day 20250330", "day 20250331", "week 20250323", "week 20250330", "month 20250315"},
         {{"2025-03-29T23:30:00+01:00", "2025-03-30T23:30:00+02:00", "a day"}}},

        {"a rule of the file's zone holds from the onset its UNTIL names, the year it ends and the years after",
         "Europe/Berlin",
         vevents(kBerlinWithARuleEnded +
                 vevent("DTSTART;TZID=Office:20240715T120000\nDURATION:PT1H\nSUMMARY:in 2024\n") +
                 vevent("DTSTART;TZID=Office:20250715T120000\nDURATION:PT1H\nSUMMARY:in 2025\n")),
         {"day 20240715", "week 20240715", "month 20240715", "day 20250715", "week 20250715", "month 20250715"},
         {{"2024-07-15T12:00:00+02:00", "2024-07-15T13:00:00+02:00", "in 2024"},
          {"2025-07-15T12:00:00+02:00", "2025-07-15T13:00:00+02:00", "in 2025"}}},

        {"a day whose midnight occurs twice (Havana) holds a series and an RDATE in its first hour",
         "America/Havana",
         vevents(vevent("DTSTART;TZID=America/Havana:20251030T003000\nDURATION:PT15M\nRRULE:FREQ=DAILY;COUNT=5\n"
                        "SUMMARY:daily\n") +
                 vevent("DTSTART;TZID=America/Havana:20251025T003000\nDURATION:PT15M\n"
                        "RDATE;TZID=America/Havana:20251102T003000\nSUMMARY:added\n")),
         {"day 20251101", "day 20251102", "day 20251103", "week 20251102", "month 20251115"},
         {{"2025-10-25T00:30:00-04:00", "2025-10-25T00:45:00-04:00", "added"},
          {"2025-11-02T00:30:00-04:00", "2025-11-02T00:45:00-04:00", "added"},
          {"2025-10-30T00:30:00-04:00", "2025-10-30T00:45:00-04:00", "daily"},
          {"2025-10-31T00:30:00-04:00", "2025-10-31T00:45:00-04:00", "daily"},
          {"2025-11-01T00:30:00-04:00", "2025-11-01T00:45:00-04:00", "daily"},
          {"2025-11-02T00:30:00-04:00", "2025-11-02T00:45:00-04:00", "daily"},
          {"2025-11-03T00:30:00-05:00", "2025-11-03T00:45:00-05:00", "daily"}}},

        {"a month whose first day shown is a day whose midnight occurs twice holds that day's first hour",
         "America/Havana",
         vevents(vevent("DTSTART;TZID=America/Havana:20261101T003000\nDURATION:PT15M\nRRULE:FREQ=DAILY;COUNT=3\n"
                        "SUMMARY:daily\n")),
         {"month 20261115", "week 20261101", "day 20261101"},
         {{"2026-11-01T00:30:00-04:00", "2026-11-01T00:45:00-04:00", "daily"},
          {"2026-11-02T00:30:00-05:00", "2026-11-02T00:45:00-05:00", "daily"},
          {"2026-11-03T00:30:00-05:00", "2026-11-03T00:45:00-05:00", "daily"}}},
    };
    return cases;
}

QDateTime Instant(const char* text)
{
    const QDateTime instant = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    EXPECT_TRUE(instant.isValid()) << text;
    return instant;
}

// What a view in `zone` prints of the occurrences on the days it shows, as EventsWithLabels lists it: on its first
// day a timed occurrence shows its start, and its end too when it ends that day (the month view shows the start
// only); on each later day it reaches into, "until" its end, or "all day" when it goes on past that day.
QStringList ExpectedLabels(const QList<QDate>& days, const QList<Occurrence>& occurrences, const QTimeZone& zone,
                           const QString& view)
{
    QStringList expected;
    for (const Occurrence& o : occurrences) {
        if (o.allDay) {
            const QDate first = QDate::fromString(QString::fromLatin1(o.start), Qt::ISODate);
            const QDate after = QDate::fromString(QString::fromLatin1(o.end), Qt::ISODate);
            EXPECT_TRUE(first.isValid() && after.isValid()) << o.start << " " << o.end;
            for (const QDate& day : days) {
                if (day >= first && day < after)
                    expected << day.toString(Qt::ISODate) + QStringLiteral(" all day ") + QString::fromUtf8(o.title) +
                                    QStringLiteral(" (Work)");
            }
            continue;
        }
        const QDateTime start = Instant(o.start).toTimeZone(zone);
        const QDateTime end = Instant(o.end).toTimeZone(zone);
        const QDate last = end > start ? end.addSecs(-1).date() : start.date();
        for (const QDate& day : days) {
            if (day < start.date() || day > last)
                continue;
            QString label;
            if (day == start.date()) {
                label = start.time().toString(QStringLiteral("HH:mm"));
                if (view != u"month" && end > start && end.date() == start.date())
                    label += u'–' + end.time().toString(QStringLiteral("HH:mm"));
            } else {
                label = end.date() > day ? QStringLiteral("all day")
                                         : QStringLiteral("until ") + end.time().toString(QStringLiteral("HH:mm"));
            }
            expected << day.toString(Qt::ISODate) + u' ' + label + u' ' + QString::fromUtf8(o.title) +
                            QStringLiteral(" (Work)");
        }
    }
    expected.sort();
    return expected;
}

class ClockChangeDaysTest : public ViewerPhpTest
{
protected:
    // Each case's pages, shown in the events' zone and in UTC, print what ExpectedLabels works out.
    void check(const QList<ClockDaysCase>& cases);
};

void ClockChangeDaysTest::check(const QList<ClockDaysCase>& cases)
{
    for (const ClockDaysCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emptyCalendars());
        write(QStringLiteral("calendars/work.ics"), c.calendar);
        for (const char* pageZone : {c.zone, "UTC"}) {
            SCOPED_TRACE(pageZone);
            orrimo::ViewerChoices choices;
            choices.timezone = QString::fromLatin1(pageZone);
            choices.weekStartDay = QStringLiteral("Sunday");
            configure(choices);
            const QTimeZone zone(pageZone);
            ASSERT_TRUE(zone.isValid()) << pageZone << " is not a zone of this machine (tzdata)";
            for (const QString& request : c.pages) {
                SCOPED_TRACE(request.toStdString());
                const QStringList parts = request.split(u' ');
                const QString page = render(QStringLiteral("view=%1&date=%2").arg(parts[0], parts[1]));
                ASSERT_EQ(BodyAttribute(page, QStringLiteral("data-view")), parts[0]);
                const QList<QDate> days = DaysShown(page);
                ASSERT_FALSE(days.isEmpty()) << Excerpt(page);
                EXPECT_EQ(EventsWithLabels(page).join(u'\n').toStdString(),
                          ExpectedLabels(days, c.occurrences, zone, parts[0]).join(u'\n').toStdString())
                    << Excerpt(page);
            }
        }
    }
}

// The page gave every repetition the first one's length in seconds (23 hours from Berlin's short day, 25 from
// Godthab's long one), added 24 hours for a day of a file's zone, lost the onset at a rule's UNTIL when its
// offset was east of UTC (an hour wrong until the next rule), and began Havana's day at its second midnight,
// leaving out what came before it.
TEST_F(ClockChangeDaysTest, OccurrencesWhereAClockChangesAreShownOnTheDaysTheyReachInto)
{
    check(ClockDaysCases());
}

// Each calendar beside its controls, which the page already showed right.
const QList<ClockDaysCase>& MidnightCases()
{
    static const QList<ClockDaysCase> cases = {
        {"an event ending at the first instant of Havana's day without a midnight is not on that day",
         "America/Havana",
         vevents(vevent("DTSTART;TZID=America/Havana:20250308T233000\nDURATION:PT30M\nSUMMARY:to 01:00\n") +
                 vevent("DTSTART;TZID=America/Havana:20250308T233000\nDURATION:PT45M\nSUMMARY:to 01:15\n")),
         {"day 20250308", "day 20250309", "week 20250302", "week 20250309", "month 20250315"},
         {{"2025-03-08T23:30:00-05:00", "2025-03-09T01:00:00-04:00", "to 01:00"},
          {"2025-03-08T23:30:00-05:00", "2025-03-09T01:15:00-04:00", "to 01:15"}}},

        {"nor one ending at the skipped midnight of Santiago's",
         "America/Santiago",
         vevents(vevent("DTSTART;TZID=America/Santiago:20270904T230000\nDTEND;TZID=America/Santiago:20270905T000000\n"
                        "SUMMARY:to midnight\n") +
                 vevent("DTSTART;TZID=America/Santiago:20270904T230000\nDTEND;TZID=America/Santiago:20270905T013000\n"
                        "SUMMARY:to 01:30\n")),
         {"day 20270904", "day 20270905", "week 20270829", "week 20270905", "month 20270915"},
         {{"2027-09-04T23:00:00-04:00", "2027-09-05T01:00:00-03:00", "to midnight"},
          {"2027-09-04T23:00:00-04:00", "2027-09-05T01:30:00-03:00", "to 01:30"}}},

        {"an event ending at the second of Havana's two midnights runs through that day's first hour",
         "America/Havana",
         vevents(vevent("DTSTART;TZID=America/Havana:20261031T230000\nDURATION:PT2H\nSUMMARY:two hours\n") +
                 vevent("DTSTART;TZID=America/Havana:20261031T230000\nDURATION:PT2H30M\nSUMMARY:and a half\n")),
         {"day 20261031", "day 20261101", "week 20261025", "week 20261101", "month 20261115"},
         {{"2026-10-31T23:00:00-04:00", "2026-11-01T00:00:00-05:00", "two hours"},
          {"2026-10-31T23:00:00-04:00", "2026-11-01T00:30:00-05:00", "and a half"}}},

        {"all-day events from Havana's day without a midnight last their dates, each repetition too",
         "America/Havana",
         vevents(vevent("DTSTART;VALUE=DATE:20240310\nDTEND;VALUE=DATE:20240312\nSUMMARY:to the 12th\n") +
                 vevent("DTSTART;VALUE=DATE:20240310\nDURATION:P2D\nSUMMARY:two days\n") +
                 vevent("DTSTART;VALUE=DATE:20240310\nDTEND;VALUE=DATE:20240312\nRRULE:FREQ=WEEKLY;COUNT=2\n"
                        "SUMMARY:weekly\n")),
         {"day 20240310", "day 20240311", "week 20240310", "week 20240317", "month 20240315"},
         {{"2024-03-10", "2024-03-12", "to the 12th", true},
          {"2024-03-10", "2024-03-12", "two days", true},
          {"2024-03-10", "2024-03-12", "weekly", true},
          {"2024-03-17", "2024-03-19", "weekly", true}}},

        {"and from Santiago's",
         "America/Santiago",
         vevents(vevent("DTSTART;VALUE=DATE:20270905\nDTEND;VALUE=DATE:20270908\nSUMMARY:three days\n") +
                 vevent("DTSTART;VALUE=DATE:20270905\nDURATION:P3D\nSUMMARY:P3D\n")),
         {"day 20270907", "week 20270905", "month 20270915"},
         {{"2027-09-05", "2027-09-08", "three days", true}, {"2027-09-05", "2027-09-08", "P3D", true}}},

        {"an hour through Berlin's repeated hour is labelled with its end",
         "Europe/Berlin",
         vevents(vevent("DTSTART;TZID=Europe/Berlin:20261025T020000\nDURATION:PT1H\nSUMMARY:an hour\n") +
                 vevent("DTSTART;TZID=Europe/Berlin:20261025T020000\nDURATION:PT1H30M\nSUMMARY:and a half\n")),
         {"day 20261025", "week 20261025", "month 20261015"},
         {{"2026-10-25T02:00:00+02:00", "2026-10-25T02:00:00+01:00", "an hour"},
          {"2026-10-25T02:00:00+02:00", "2026-10-25T02:30:00+01:00", "and a half"}}},
    };
    return cases;
}

// On a day whose midnight a change of clock skips or repeats, the page placed events by their clock times: one
// ending at the first instant of a day that begins at 01:00 was "until 01:00" that day, one ending at the second
// midnight was left out of the day it runs into, an all-day event starting on a day of 23 hours lasted its hours
// from that day's first instant in whole days, one less, and an hour ending at its start's clock time was labelled
// with its start alone.
TEST_F(ClockChangeDaysTest, OnDaysWithoutAMidnightOrWithTwoEventsAreOnTheDaysTheyShareAnInstantWith)
{
    check(MidnightCases());
}

} // namespace
