// The calendar viewer's occurrences as RFC 5545 defines them, shown by index.php under php-cli: a start that its
// rule does not name is still the first occurrence and counts in COUNT; a change of a repetition "and all that
// follow" (RANGE=THISANDFUTURE) moves and renames every later one until a later change takes over; one UID
// written twice in a calendar is one event; a file's time zones are its own; entries that start together are
// listed by calendar, then by title. Each case is a small calendar folder and a view of it; the page's events are
// compared by day, the time label the view prints, title and calendar.
#include "viewer_test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

using namespace viewertest;

namespace {

struct OccurrenceCase
{
    const char* name;
    const char* zone;
    QList<std::pair<QString, QByteArray>> files; // into calendars/
    QString query;
    QStringList expected; // "YYYY-MM-DD label title (calendar)", sorted
};

QByteArray calendar(const QByteArray& events, const QByteArray& name = "Work")
{
    return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nX-WR-CALNAME:" + name + "\n" + events + "END:VCALENDAR\n";
}

QByteArray event(const QByteArray& lines)
{
    return "BEGIN:VEVENT\n" + lines + "END:VEVENT\n";
}

// The event elements of one day of a page as "label title (calendar)", in the order the page lists them.
QStringList EventsOfTheDayInPageOrder(const QString& page, const QString& day)
{
    QStringList events;
    for (auto it = EventElement().globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2) == day) {
            events << HtmlText(m.captured(4)) + u' ' + HtmlText(m.captured(5)) + QStringLiteral(" (") +
                          HtmlText(m.captured(1)) + u')';
        }
    }
    return events;
}

class ViewerOccurrencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Program(QStringLiteral("php")).isEmpty()) << "php-cli is not installed";
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(orrimo::CopyViewerTree(ViewerSourceFolder(), m_dir.path(), &error)) << error.toStdString();
    }

    void write(const QString& relativePath, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(relativePath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << relativePath.toStdString();
        file.write(bytes);
    }

    // The page of a query with these calendar files only, shown in `zone`, after checking that PHP said nothing.
    QString show(const char* zone, const QList<std::pair<QString, QByteArray>>& files, const QString& query)
    {
        QDir(m_dir.filePath(QStringLiteral("calendars"))).removeRecursively();
        EXPECT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("calendars")));
        orrimo::ViewerChoices choices;
        choices.timezone = QString::fromLatin1(zone);
        write(QStringLiteral("config.inc.php"), ViewerConfig(choices));
        for (const auto& [name, bytes] : files)
            write(QStringLiteral("calendars/") + name, bytes);
        const ProgramRun run = RunProgram(
            Program(QStringLiteral("php")),
            PhpOptions() + QStringList{QStringLiteral("-r"),
                                       QStringLiteral("parse_str($argv[2], $_GET); require $argv[1] . '/index.php';"),
                                       m_dir.path(), query},
            30000);
        const QString page = QString::fromUtf8(run.out);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(PhpProblemsIn(page), QStringList()) << page.toStdString();
        return page;
    }

    // Shows each case's calendars in its view (the settings' zone its own) and compares the events the page shows.
    void check(const QList<OccurrenceCase>& cases)
    {
        for (const OccurrenceCase& c : cases) {
            SCOPED_TRACE(c.name);
            const QString page = show(c.zone, c.files, c.query);
            QStringList expected = c.expected;
            expected.sort();
            EXPECT_EQ(EventsWithLabels(page).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
        }
    }

    QTemporaryDir m_dir;
};

// A start on a day that the rule does not name was dropped, and COUNT counted the rule's dates without it.
TEST_F(ViewerOccurrencesTest, AStartTheRuleDoesNotNameIsTheFirstOccurrenceAndCountsInCount)
{
    const QByteArray tuesdayThursdays = "DTSTART:20250114T100000Z\nDTEND:20250114T110000Z\n"
                                        "RRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=3\nSUMMARY:Thursdays\n";
    // As a calendar service exports them: monthly on the 7th, starting on other days.
    const QByteArray onTheSeventh =
        calendar(event("UID:club@example\nDTSTART;VALUE=DATE:20111006\nDTEND;VALUE=DATE:20111007\n"
                       "RRULE:FREQ=MONTHLY;BYMONTHDAY=7\nSUMMARY:club\n") +
                 event("UID:meeting@example\nDTSTART:20111104T180000Z\nDTEND:20111104T190000Z\n"
                       "RRULE:FREQ=MONTHLY;COUNT=2;BYMONTHDAY=7\nSUMMARY:meeting\n"));
    check({
        {"weekly on Thursdays from a Tuesday, COUNT=3: the Tuesday and two Thursdays",
         "UTC",
         {{"work.ics", calendar(event(tuesdayThursdays))}},
         "view=week&date=20250115",
         {"2025-01-14 10:00–11:00 Thursdays (Work)", "2025-01-16 10:00–11:00 Thursdays (Work)"}},
        {"the third of COUNT=3 is the second Thursday",
         "UTC",
         {{"work.ics", calendar(event(tuesdayThursdays))}},
         "view=month&date=20250101",
         {"2025-01-14 10:00 Thursdays (Work)", "2025-01-16 10:00 Thursdays (Work)",
          "2025-01-23 10:00 Thursdays (Work)"}},
        {"monthly on the 7th from the 6th, and from the 4th with COUNT=2",
         "UTC",
         {{"work.ics", onTheSeventh}},
         "view=month&date=20111001",
         {"2011-10-06 all day club (Work)", "2011-10-07 all day club (Work)", "2011-11-04 18:00 meeting (Work)"}},
        {"monthly on the 7th: the start counted, COUNT=2 ends with the first 7th",
         "UTC",
         {{"work.ics", onTheSeventh}},
         "view=month&date=20111201",
         {"2011-12-07 all day club (Work)"}},
        {"COUNT reached far from the start, the walk beginning near the window",
         "UTC",
         {{"work.ics", calendar(event("DTSTART:20250114T100000Z\nRRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=10\n"
                                      "SUMMARY:ten\n"))}},
         "view=month&date=20250301",
         {"2025-02-27 10:00 ten (Work)", "2025-03-06 10:00 ten (Work)", "2025-03-13 10:00 ten (Work)"}},
        {"UNTIL and COUNT=1 with a start the rule does not name",
         "America/New_York",
         {{"work.ics",
           calendar(event("DTSTART;TZID=America/New_York:20250114T090000\n"
                          "RRULE:FREQ=WEEKLY;BYDAY=TH;UNTIL=20250123T140000Z\nSUMMARY:until a Thursday\n") +
                    event("DTSTART;TZID=America/New_York:20250114T100000\n"
                          "RRULE:FREQ=WEEKLY;BYDAY=TH;UNTIL=20250115T000000Z\nSUMMARY:until before a Thursday\n") +
                    event("DTSTART;VALUE=DATE:20250114\nRRULE:FREQ=WEEKLY;BYDAY=TH;UNTIL=20250116\n"
                          "SUMMARY:day-long until\n") +
                    event("DTSTART;TZID=America/New_York:20250114T110000\nRRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=1\n"
                          "SUMMARY:count one\n") +
                    event("DTSTART;TZID=America/New_York:20250114T130000\n"
                          "RRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=2;UNTIL=20250301T000000Z\nSUMMARY:count and until\n") +
                    event("DTSTART;TZID=America/New_York:20250112T120000\n"
                          "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=3\nSUMMARY:weekdays from a Sunday\n"))}},
         "view=month&date=20250101",
         {"2025-01-12 12:00 weekdays from a Sunday (Work)", "2025-01-13 12:00 weekdays from a Sunday (Work)",
          "2025-01-14 all day day-long until (Work)", "2025-01-14 09:00 until a Thursday (Work)",
          "2025-01-14 10:00 until before a Thursday (Work)", "2025-01-14 11:00 count one (Work)",
          "2025-01-14 13:00 count and until (Work)", "2025-01-16 13:00 count and until (Work)",
          "2025-01-14 12:00 weekdays from a Sunday (Work)", "2025-01-16 all day day-long until (Work)",
          "2025-01-16 09:00 until a Thursday (Work)", "2025-01-23 09:00 until a Thursday (Work)"}},
        {"EXDATE removes the start, which still counts in COUNT",
         "UTC",
         {{"work.ics", calendar(event("DTSTART:20250114T100000Z\nRRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=3\n"
                                      "EXDATE:20250114T100000Z\nSUMMARY:not the Tuesday\n") +
                                event("DTSTART;VALUE=DATE:20250106\nRRULE:FREQ=MONTHLY;BYMONTHDAY=7;COUNT=2\n"
                                      "EXDATE;VALUE=DATE:20250106\nSUMMARY:not the 6th\n"))}},
         "view=month&date=20250101",
         {"2025-01-07 all day not the 6th (Work)", "2025-01-16 10:00 not the Tuesday (Work)",
          "2025-01-23 10:00 not the Tuesday (Work)"}},
    });
}

// A change of a repetition with RANGE=THISANDFUTURE moved that repetition only; the later ones kept the series'
// times and title.
TEST_F(ViewerOccurrencesTest, AChangeOfThisAndFutureRepetitionsChangesEveryLaterOne)
{
    // Mondays 10:00–11:00 Paris time; from 20 January on Tuesdays 12:00–14:00 and renamed; 3 February alone at
    // 08:00; from 17 February on Mondays 09:00–09:30, renamed again.
    const QByteArray mondays =
        calendar(event("UID:m1\nDTSTART;TZID=Europe/Paris:20250106T100000\nDTEND;TZID=Europe/Paris:20250106T110000\n"
                       "RRULE:FREQ=WEEKLY;COUNT=12\nSUMMARY:weekly\n") +
                 event("UID:m1\nRECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Paris:20250120T100000\n"
                       "DTSTART;TZID=Europe/Paris:20250121T120000\nDTEND;TZID=Europe/Paris:20250121T140000\n"
                       "SUMMARY:moved on\nLOCATION:Room 2\nDESCRIPTION:from now on\n") +
                 event("UID:m1\nRECURRENCE-ID;TZID=Europe/Paris:20250203T100000\n"
                       "DTSTART;TZID=Europe/Paris:20250203T080000\nSUMMARY:single\n") +
                 event("UID:m1\nRECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Paris:20250217T100000\n"
                       "DTSTART;TZID=Europe/Paris:20250217T090000\nDURATION:PT30M\nSUMMARY:again\n"));
    check({
        {"the week of the change",
         "Europe/Paris",
         {{"work.ics", mondays}},
         "view=week&date=20250120",
         {"2025-01-21 12:00–14:00 moved on (Work)"}},
        {"every later repetition moved and renamed, until a single change and a later range",
         "Europe/Paris",
         {{"work.ics", mondays}},
         "view=month&date=20250201",
         {"2025-01-28 12:00 moved on (Work)", "2025-02-03 08:00 single (Work)", "2025-02-11 12:00 moved on (Work)",
          "2025-02-17 09:00 again (Work)", "2025-02-24 09:00 again (Work)"}},
        {"the later range keeps its own length, and the series its COUNT",
         "Europe/Paris",
         {{"work.ics", mondays}},
         "view=week&date=20250324",
         {"2025-03-24 09:00–09:30 again (Work)"}},
        {"the earlier repetitions keep the series",
         "Europe/Paris",
         {{"work.ics", mondays}},
         "view=week&date=20250113",
         {"2025-01-13 10:00–11:00 weekly (Work)"}},
        {"moved by days across the change to summer time: the clock time is kept",
         "Europe/Paris",
         {{"work.ics", calendar(event("UID:f1\nDTSTART;TZID=Europe/Paris:20250307T100000\nDURATION:PT1H\n"
                                      "RRULE:FREQ=WEEKLY\nSUMMARY:Fridays\n") +
                                event("UID:f1\nRECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Paris:20250314T100000\n"
                                      "DTSTART;TZID=Europe/Paris:20250317T100000\nDURATION:PT1H\n"
                                      "SUMMARY:Mondays\n"))}},
         "view=week&date=20250331",
         {"2025-03-31 10:00–11:00 Mondays (Work)"}},
        {"an all-day series moved back to a weekend of two days; moved repetitions are found before the window",
         "America/New_York",
         {{"work.ics", calendar(event("UID:a1\nDTSTART;VALUE=DATE:20250106\nRRULE:FREQ=WEEKLY\nSUMMARY:Mondays\n") +
                                event("UID:a1\nRECURRENCE-ID;RANGE=THISANDFUTURE;VALUE=DATE:20250120\n"
                                      "DTSTART;VALUE=DATE:20250118\nDTEND;VALUE=DATE:20250120\nSUMMARY:weekend\n"))}},
         "view=week&date=20250129",
         {"2025-02-01 all day weekend (Work)", "2025-02-02 all day weekend (Work)"}},
        {"a cancelling change ends the series from its repetition; the moved ones are found after the window",
         "UTC",
         {{"work.ics", calendar(event("UID:d1\nDTSTART:20250106T100000Z\nRRULE:FREQ=DAILY\nSUMMARY:daily\n") +
                                event("UID:d1\nRECURRENCE-ID;RANGE=THISANDFUTURE:20250108T100000Z\n"
                                      "DTSTART:20250108T100000Z\nSTATUS:CANCELLED\nSUMMARY:daily\n") +
                                event("UID:d2\nDTSTART:20250106T150000Z\nRRULE:FREQ=DAILY\nSUMMARY:later daily\n") +
                                event("UID:d2\nRECURRENCE-ID;RANGE=THISANDFUTURE:20250115T150000Z\n"
                                      "DTSTART:20250110T150000Z\nSUMMARY:five days earlier\n"))}},
         "view=week&date=20250106",
         {"2025-01-06 10:00 daily (Work)", "2025-01-07 10:00 daily (Work)", "2025-01-06 15:00 later daily (Work)",
          "2025-01-07 15:00 later daily (Work)", "2025-01-08 15:00 later daily (Work)",
          "2025-01-09 15:00 later daily (Work)", "2025-01-10 15:00 five days earlier (Work)",
          "2025-01-10 15:00 later daily (Work)", "2025-01-11 15:00 five days earlier (Work)",
          "2025-01-11 15:00 later daily (Work)", "2025-01-12 15:00 five days earlier (Work)",
          "2025-01-12 15:00 later daily (Work)"}},
    });
}

// Two events of one UID without a RECURRENCE-ID in one calendar (invalid, but exported) were both shown.
TEST_F(ViewerOccurrencesTest, OneUidWrittenTwiceInACalendarShowsOnce)
{
    check({
        {"the higher SEQUENCE stands, first or last in the file; of equal ones the later",
         "UTC",
         {{"work.ics", calendar(event("UID:a\nSEQUENCE:2\nDTSTART:20250113T100000Z\nSUMMARY:a, sequence 2\n") +
                                event("UID:a\nSEQUENCE:1\nDTSTART:20250114T100000Z\nSUMMARY:a, sequence 1\n") +
                                event("UID:b\nSEQUENCE:1\nDTSTART:20250113T110000Z\nSUMMARY:b, sequence 1\n") +
                                event("UID:b\nSEQUENCE:3\nDTSTART:20250115T110000Z\nSUMMARY:b, sequence 3\n") +
                                event("UID:c\nDTSTART:20250113T120000Z\nSUMMARY:c, earlier\n") +
                                event("uid:c\nDTSTART:20250116T120000Z\nSUMMARY:c, later\n") +
                                event("UID:d\nDTSTART:20250113T130000Z\nRRULE:FREQ=DAILY\nSUMMARY:d, daily\n") +
                                event("UID:d\nSEQUENCE:1\nDTSTART:20250113T130000Z\nRRULE:FREQ=WEEKLY;BYDAY=MO,FR\n"
                                      "SUMMARY:d, Mondays and Fridays\n") +
                                event("UID:d\nRECURRENCE-ID:20250117T130000Z\nDTSTART:20250117T140000Z\n"
                                      "SUMMARY:d, a Friday changed\n"))}},
         "view=week&date=20250115",
         {"2025-01-13 10:00 a, sequence 2 (Work)", "2025-01-15 11:00 b, sequence 3 (Work)",
          "2025-01-16 12:00 c, later (Work)", "2025-01-13 13:00 d, Mondays and Fridays (Work)",
          "2025-01-17 14:00 d, a Friday changed (Work)"}},
        {"the same event in two calendars shows in each",
         "UTC",
         {{"home.ics", calendar(event("UID:e\nDTSTART:20250114T100000Z\nSUMMARY:shared\n"), "Home")},
          {"work.ics", calendar(event("UID:e\nDTSTART:20250114T100000Z\nSUMMARY:shared\n") +
                                event("UID:e\nSEQUENCE:1\nDTSTART:20250115T100000Z\nSUMMARY:shared, moved\n"))}},
         "view=week&date=20250115",
         {"2025-01-14 10:00 shared (Home)", "2025-01-15 10:00 shared, moved (Work)"}},
    });
}

// A zone named "Office" as a file defines it: standard time at `standard`, summer time at `daylight` from the last
// Sunday of March to the last of October (`europeanRules`), else from the second Sunday of March to the first of
// November.
QByteArray OfficeZone(const QByteArray& standard, const QByteArray& daylight, bool europeanRules)
{
    const QByteArray toSummer = europeanRules ? "DTSTART:19700329T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
                                              : "DTSTART:19700308T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\n";
    const QByteArray toStandard = europeanRules ? "DTSTART:19701025T030000\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\n"
                                                : "DTSTART:19701101T020000\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\n";
    return "BEGIN:VTIMEZONE\nTZID:Office\nBEGIN:STANDARD\n" + toStandard + "TZOFFSETFROM:" + daylight +
           "\nTZOFFSETTO:" + standard + "\nEND:STANDARD\nBEGIN:DAYLIGHT\n" + toSummer + "TZOFFSETFROM:" + standard +
           "\nTZOFFSETTO:" + daylight + "\nEND:DAYLIGHT\nEND:VTIMEZONE\n";
}

// Two files that each define a zone "Office" of their own, one as central Europe's time and one as the US east's:
// both files' events were shown in the zone of the file the page read first.
TEST_F(ViewerOccurrencesTest, EachFileReadsItsEventsInTheZonesItDefines)
{
    const auto officeCalendar = [](const QByteArray& name, const QByteArray& zone) {
        return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nX-WR-CALNAME:" + name + "\n" + zone +
               event("DTSTART;TZID=Office:20250115T100000\nSUMMARY:winter at ten\n") +
               event("DTSTART;TZID=Office:20250715T100000\nSUMMARY:summer at ten\n") + "END:VCALENDAR\n";
    };
    const QByteArray berlin = officeCalendar("Berlin office", OfficeZone("+0100", "+0200", true));
    const QByteArray newYork = officeCalendar("New York office", OfficeZone("-0500", "-0400", false));
    const QStringList expected = {
        "2025-01-15 09:00 winter at ten (Berlin office)", "2025-07-15 08:00 summer at ten (Berlin office)",
        "2025-01-15 15:00 winter at ten (New York office)", "2025-07-15 14:00 summer at ten (New York office)"};
    check({
        {"Berlin's file read first",
         "UTC",
         {{"a.ics", berlin}, {"b.ics", newYork}},
         "view=year&date=20250115",
         expected},
        {"New York's file read first",
         "UTC",
         {{"a.ics", newYork}, {"b.ics", berlin}},
         "view=year&date=20250115",
         expected},
    });
}

// Entries that start together were listed in the order of their files (their sort keys, compared as floats,
// lost the titles' ranks), and titles that look like numbers were compared as numbers ("9" before "10").
// A view lists all-day entries first, then by start, then by calendar in the page's order, then by title compared
// byte by byte; in the day view, and in the month view, whose day lists 12 and counts the others, whichever file
// is read first and whichever order each file writes its events in.
TEST_F(ViewerOccurrencesTest, EntriesThatStartTogetherAreListedByCalendarThenByTitle)
{
    // Each calendar's titles as the page orders them: all-day, timed at 10:00 UTC on 15 January 2025, and (only
    // "Mike and more") one at 09:00.
    struct Titles
    {
        QByteArray calendar;
        QList<QByteArray> allDay;
        QList<QByteArray> atTen;
        QList<QByteArray> atNine;
    };
    const Titles numbers = {"Numbers and letters",
                            {"Bravo all day", "Yankee all day"},
                            {"09", "10", "9", "Alpha", "B", "Zulu", "a", "\xc3\x89mile"},
                            {}};
    const Titles mike = {"Mike and more", {"Delta all day"}, {"Echo", "Mike"}, {"Early"}};
    const auto file = [](const Titles& t, bool reversed) {
        QList<QByteArray> events;
        for (const QByteArray& title : t.allDay)
            events << event("DTSTART;VALUE=DATE:20250115\nSUMMARY:" + title + "\n");
        for (const QByteArray& title : t.atTen)
            events << event("DTSTART:20250115T100000Z\nSUMMARY:" + title + "\n");
        for (const QByteArray& title : t.atNine)
            events << event("DTSTART:20250115T090000Z\nSUMMARY:" + title + "\n");
        if (reversed)
            std::reverse(events.begin(), events.end());
        return calendar(events.join(), t.calendar);
    };
    const auto entries = [](const QString& label, const QList<QByteArray>& titles, const Titles& t) {
        QStringList listed;
        for (const QByteArray& title : titles)
            listed << label + u' ' + QString::fromUtf8(title) + QStringLiteral(" (") + QString::fromUtf8(t.calendar) +
                          u')';
        return listed;
    };
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "events written in the reverse order" : "events written in the order");
        for (const bool numbersFirst : {true, false}) {
            SCOPED_TRACE(numbersFirst ? "numbers read first" : "numbers read second");
            const Titles& first = numbersFirst ? numbers : mike;
            const Titles& second = numbersFirst ? mike : numbers;
            const QStringList expected = entries(QStringLiteral("all day"), first.allDay, first) +
                                         entries(QStringLiteral("all day"), second.allDay, second) +
                                         entries(QStringLiteral("09:00"), mike.atNine, mike) +
                                         entries(QStringLiteral("10:00"), first.atTen, first) +
                                         entries(QStringLiteral("10:00"), second.atTen, second);
            ASSERT_EQ(expected.size(), 14);
            const QList<std::pair<QString, QByteArray>> files = {{"1.ics", file(first, reversed)},
                                                                 {"2.ics", file(second, reversed)}};
            const QString day = show("UTC", files, QStringLiteral("view=day&date=20250115"));
            EXPECT_EQ(EventsOfTheDayInPageOrder(day, QStringLiteral("2025-01-15")).join(u'\n').toStdString(),
                      expected.join(u'\n').toStdString());
            const QString month = show("UTC", files, QStringLiteral("view=month&date=20250115"));
            EXPECT_EQ(EventsOfTheDayInPageOrder(month, QStringLiteral("2025-01-15")).join(u'\n').toStdString(),
                      expected.mid(0, 12).join(u'\n').toStdString());
            EXPECT_TRUE(month.contains(QStringLiteral(">and 2 more<"))) << month.toStdString();
        }
    }
}

} // namespace
