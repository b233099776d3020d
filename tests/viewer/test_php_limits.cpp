// The calendar viewer's page at the limits of its work, run by php-cli under PHP's usual memory limit: its time
// bounds the whole page, the ordering and the printing of what it found included, and every loop over a
// calendar's lines or a property's values; a calendar its time cut shows none of the events its own changes
// replace or cancel; a notice of repetitions left out names the limit that stopped them. The page's clock is moved
// by the tests, never waited for.
#include "support/qt_printers.h"
#include "viewer_php_fixture.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <iostream>

using namespace viewertest;

namespace {

// PHP run before the page: the page's clock moves on to the end of the time of `stage` when the page looks at it
// for the `look`-th time in that stage, and runs on from there.
QString ClockRunningOutAt(const QString& stage, int look)
{
    return ClockMovedOnWhen(QStringLiteral("$stage === '%1' && ++$n === %2").arg(stage).arg(look), stage);
}

// 5,000 events from 2 December 2026 to the end of the 30th, in the order of their starts, titled "b <n>".
QByteArray FiveThousandInTheOrderOfTheirStarts()
{
    QByteArray events;
    for (int n = 0; n < 5000; ++n) {
        const int minutes = n * 29 * 1440 / 5000;
        const QDateTime start(QDate(2026, 12, 2).addDays(minutes / 1440), QTime(0, 0).addSecs(minutes % 1440 * 60),
                              Qt::UTC);
        events += vevent("DTSTART:" + start.toString(u"yyyyMMdd'T'HHmmss'Z'").toLatin1() + "\nSUMMARY:b " +
                         QByteArray::number(n) + "\n");
    }
    return events;
}

// The page's time runs out while it orders the occurrences it found, or while it prints them (its clock moved on
// at its third look in that stage, some way into the occurrences: it looks before each calendar and every 1,024
// occurrences). The page ends that stage there: of three calendars read one after the other, whose occurrences
// come in the order of the files, the first shows whole, the second in part (none of its last days), the third
// not at all; the page names the two, the legend marks the second and leaves out the third, and the page ends.
TEST_F(ViewerPhpTest, ThePagesTimeRunningOutWhileItOrdersOrPrintsEndsThatWorkThereAndNamesWhatItLeftOut)
{
    write(QStringLiteral("calendars/a.ics"),
          vevents(vevent("DTSTART:20261201T080000Z\nSUMMARY:a\n"), "X-WR-CALNAME:A\n"));
    write(QStringLiteral("calendars/b.ics"), vevents(FiveThousandInTheOrderOfTheirStarts(), "X-WR-CALNAME:B\n"));
    write(QStringLiteral("calendars/c.ics"),
          vevents(vevent("DTSTART:20261231T200000Z\nSUMMARY:c\n"), "X-WR-CALNAME:C\n"));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    const QStringList named = {
        QStringLiteral("The calendar “B” is shown in part: the page's 15 seconds ran out before all its events were "
                       "shown."),
        QStringLiteral("The calendar “C” is not shown: the page's 15 seconds ran out before its events were shown."),
        QStringLiteral("The page's 15 seconds ran out: it shows what it computed by then."),
    };
    for (const char* stage : {"order", "print"}) {
        SCOPED_TRACE(stage);
        m_phpBefore = ClockRunningOutAt(QLatin1String(stage), 3);
        const QString page = render(QStringLiteral("view=month&date=20261210"), 60000, kMemoryLimit);
        EXPECT_TRUE(page.endsWith(QStringLiteral("</body></html>\n"))) << Excerpt(page);
        const QStringList notices = Notices(page);
        EXPECT_EQ(notices.mid(0, 3), named) << notices.join(u'\n').toStdString();
        EXPECT_EQ(LegendTexts(page), (QStringList{QStringLiteral("A"), QStringLiteral("B (shown in part)")}));
        const QList<ShownEvent> shown = ShownEvents(page);
        EXPECT_TRUE(shown.contains(ShownEvent{"A", "2026-12-01", "08:00", "a"}));
        EXPECT_TRUE(shown.contains(ShownEvent{"B", "2026-12-02", "00:00", "b 0"}));
        EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](const ShownEvent& e) {
            return e.calendar == QLatin1String("C") || e.date >= QLatin1String("2026-12-20");
        })) << shown.last();
    }
}

// The notice of repetitions left out names the limit that stopped them: a rule's own bound of the dates before
// the days shown (a daily rule from 1900 through Decembers, counted to 1,000,000, that computes some 5,000 dates
// before reaching December 2026), the page's dates, or both, each notice naming the rules it stopped. Numbers are
// written as the page's other notices write them.
TEST_F(ViewerPhpTest, TheNoticeOfRepetitionsLeftOutNamesTheLimitThatStoppedThem)
{
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    const QString byTheRule = QStringLiteral("Some repetitions were left out: a repetition rule computes at most 5,000 "
                                             "dates before the days shown. Repetition rules stopped early: ");
    const QString byThePage = QStringLiteral("Some repetitions were left out: a page computes at most 400,000 dates. "
                                             "Repetition rules stopped early: ");

    write(QStringLiteral("calendars/old.ics"),
          vevents(vevent("DTSTART:19000101T100000Z\nRRULE:FREQ=DAILY;BYMONTH=12;COUNT=1000000\nSUMMARY:since 1900\n") +
                      vevent("DTSTART:20261210T100000Z\nSUMMARY:plain\n"),
                  "X-WR-CALNAME:Old\n"));
    QString page = render(QStringLiteral("view=month&date=20261210"), 60000, kMemoryLimit);
    EXPECT_EQ(ShownEvents(page), (QList<ShownEvent>{{"Old", "2026-12-10", "10:00", "plain"}}));
    EXPECT_EQ(Notices(page), QStringList{byTheRule + QStringLiteral("“since 1900” (Old).")});

    // 1,100 rules walking from the year 1: each of the first ones takes its bound of some 5,000 dates from the
    // page's 400,000 until they are spent; the page's dates stop the others.
    QFile::remove(folder() + QStringLiteral("/calendars/old.ics"));
    write(QStringLiteral("calendars/walkers.ics"),
          vevents(WalkersFromTheYearOne("walker", 1100), "X-WR-CALNAME:Walkers\n"));
    page = render(QStringLiteral("view=month&date=20261210"), 60000, kMemoryLimit);
    const QStringList notices = Notices(page);
    ASSERT_EQ(notices.size(), 2) << notices.join(u'\n').toStdString();
    // The five rules named, the first of them, and how many more.
    static const QRegularExpression stops(QStringLiteral("^(.*?)“walker (\\d+)” \\(Walkers\\), “walker \\d+” "
                                                         "\\(Walkers\\), .* and ([0-9,]+) more\\.$"));
    const QRegularExpressionMatch byPage = stops.match(notices[0]);
    const QRegularExpressionMatch byRule = stops.match(notices[1]);
    ASSERT_TRUE(byPage.hasMatch()) << notices[0].toStdString();
    ASSERT_TRUE(byRule.hasMatch()) << notices[1].toStdString();
    EXPECT_EQ(byPage.captured(1), byThePage);
    EXPECT_EQ(byRule.captured(1), byTheRule);
    EXPECT_EQ(byRule.captured(2), QStringLiteral("0"));
    // The rules the rule's bound stopped come first, those the page's dates stopped after them, 1,100 in all.
    const int stoppedByTheRule = 5 + byRule.captured(3).remove(u',').toInt();
    const int firstStoppedByThePage = byPage.captured(2).toInt();
    EXPECT_EQ(firstStoppedByThePage, stoppedByTheRule);
    EXPECT_GT(stoppedByTheRule, 70);
    EXPECT_EQ(byPage.captured(3), QLocale(QLocale::English).toString(1100 - stoppedByTheRule - 5));
}

// A calendar "Team" whose zone and changes come last, after 300 events of 2020 (some 1,500 lines): "Meeting" at
// 10:00 UTC on 15 January 2025, moved to 14:00 by a second event of its UID with a higher SEQUENCE, and a daily
// "Standup" at 08:00 UTC from the 13th to the 17th whose repetition of the 14th is cancelled; its times are those
// of a zone "Office" (an hour ahead of UTC) that the file defines at its end.
QByteArray TeamWithItsZoneAndChangesLast()
{
    QByteArray events = vevent("UID:meeting\nSEQUENCE:0\nDTSTART;TZID=Office:20250115T110000\n"
                               "SUMMARY:Meeting (old time)\n") +
                        vevent("UID:standup\nDTSTART;TZID=Office:20250113T090000\nRRULE:FREQ=DAILY;COUNT=5\n"
                               "SUMMARY:Standup\n");
    for (int i = 0; i < 300; ++i) {
        events += vevent("UID:old-" + QByteArray::number(i) + "\nDTSTART:2020" +
                         QDate(2020, 1, 1).addDays(i).toString(u"MMdd").toLatin1() + "T100000Z\nSUMMARY:old\n");
    }
    events += "BEGIN:VTIMEZONE\nTZID:Office\nBEGIN:STANDARD\nDTSTART:19700101T000000\nTZOFFSETFROM:+0100\n"
              "TZOFFSETTO:+0100\nEND:STANDARD\nEND:VTIMEZONE\n";
    events += vevent("UID:meeting\nSEQUENCE:1\nDTSTART;TZID=Office:20250115T150000\nSUMMARY:Meeting\n");
    events += vevent("UID:standup\nRECURRENCE-ID;TZID=Office:20250114T090000\nDTSTART;TZID=Office:20250114T090000\n"
                     "STATUS:CANCELLED\nSUMMARY:Standup\n");
    return vevents(events, "X-WR-CALNAME:Team\n");
}

// The page's time running out in the reading of a calendar's zones or of its changes left the reading of its
// events its first lines without them: the page showed "Meeting (old time)" at 10:00 (and the Standup of the
// 14th, and the times as if the file had no zone), naming the calendar as shown in part. A calendar the page's
// time cut before it knew its changes and zones is not shown, and named; one cut while its events are read shows
// those read by then, as its changes leave them. Each page of a cut shows no event that the page not cut does not
// show. (Its clock moved on at its look at the 1,024th line of that reading.)
TEST_F(ViewerPhpTest, ACalendarCutByThePagesTimeShowsNoEventItsOwnChangesReplaceOrCancel)
{
    write(QStringLiteral("calendars/a.ics"),
          vevents(vevent("DTSTART:20250114T070000Z\nSUMMARY:before\n"), "X-WR-CALNAME:Before\n"));
    write(QStringLiteral("calendars/b.ics"), TeamWithItsZoneAndChangesLast());
    write(QStringLiteral("calendars/c.ics"),
          vevents(vevent("DTSTART:20250116T070000Z\nSUMMARY:after\n"), "X-WR-CALNAME:After\n"));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    const ShownEvent before{"Before", "2025-01-14", "07:00", "before"};
    const ShownEvent after{"After", "2025-01-16", "07:00", "after"};
    const QList<ShownEvent> standups = {{"Team", "2025-01-13", "08:00", "Standup"},
                                        {"Team", "2025-01-15", "08:00", "Standup"},
                                        {"Team", "2025-01-16", "08:00", "Standup"},
                                        {"Team", "2025-01-17", "08:00", "Standup"}};
    const QString notShown =
        QStringLiteral("The calendar “Team” is not shown: the page's 15 seconds ran out while it was read.");
    const QString inPart =
        QStringLiteral("The calendar “Team” is shown in part: the page's 15 seconds ran out while it was read.");
    const QStringList afterLate = {
        QStringLiteral("The calendar “After” is not shown: the page's 15 seconds ran out before it was read."),
        QStringLiteral("The page's 15 seconds ran out: it shows what it computed by then.")};
    struct CutCase
    {
        const char* name;
        QString reading; // where the page's time runs out, or empty
        QList<ShownEvent> shown;
        QStringList notices;
        QStringList legend;
    };
    const QList<CutCase> cases = {
        {"not cut",
         QString(),
         QList<ShownEvent>{before, after, {"Team", "2025-01-15", "14:00", "Meeting"}} + standups,
         {},
         {"Before", "Team", "After"}},
        {"cut in the reading of its zones",
         QStringLiteral("zones"),
         {before},
         QStringList{notShown} + afterLate,
         {"Before"}},
        {"cut in the reading of its changes",
         QStringLiteral("overrides"),
         {before},
         QStringList{notShown} + afterLate,
         {"Before"}},
        {"cut in the reading of its events",
         QStringLiteral("events"),
         QList<ShownEvent>{before} + standups,
         QStringList{inPart} + afterLate,
         {"Before", "Team (shown in part)"}},
    };
    QList<ShownEvent> whole;
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_phpBefore = c.reading.isEmpty() ? QString()
                                          : ClockMovedOnWhen(QStringLiteral("$calendar === 1 && $reading === '%1' "
                                                                            "&& $from[0] === 'ical_parse'")
                                                                 .arg(c.reading));
        const QString page = render(QStringLiteral("view=week&date=20250115"), 60000, kMemoryLimit);
        QList<ShownEvent> expected = c.shown;
        std::sort(expected.begin(), expected.end());
        const QList<ShownEvent> shown = ShownEvents(page);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(Notices(page), c.notices);
        EXPECT_EQ(LegendTexts(page), c.legend);
        if (c.reading.isEmpty())
            whole = shown;
        for (const ShownEvent& event : shown)
            EXPECT_TRUE(whole.contains(event)) << event;
    }
}

// A calendar of one event on 15 January 2025 at 09:00 in the file's zone "Office" (08:00 UTC), with some 520,000
// RDATE values six hours apart, up to the read limit of 8 MB, the last ones those of 2025 (04:00, 10:00, 16:00
// and 22:00 of each day).
QByteArray ManyDates(const QByteArray& name, const QByteArray& zone)
{
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nX-WR-CALNAME:" + name + "\n" + zone +
                      "BEGIN:VEVENT\nUID:many\nDTSTART;TZID=Office:20250115T090000\nSUMMARY:many dates\n"
                      "RDATE;TZID=Office:";
    const QByteArray end = "\nEND:VEVENT\nEND:VCALENDAR\n";
    const qsizetype days = (8 * kMiB - text.size() - end.size()) / (4 * 16);
    text.reserve(8 * kMiB);
    for (QDate day = QDate(2026, 1, 1).addDays(-days); day.year() < 2026; day = day.addDays(1)) {
        const QByteArray date = day.toString(u"yyyyMMdd").toLatin1();
        for (const char* hour : {"T040000,", "T100000,", "T160000,", "T220000,"})
            text += date + hour;
    }
    text.chop(1);
    return text + end;
}

// One event's list of 520,000 RDATE values in a zone of the file with 60 past changes of clock (those of 2025
// last) took the page some 3 s without a look at its clock: set at 12 s as the first calendar of such lists
// starts, the page read them all and ended past 15 s on its own clock. The page looks at its clock as it reads the
// values (found at 12.95 s at its first look there), stops the reading at 13 s, shows what it had read (the
// calendar in part, none of its RDATE values of 2025), names what it left out, and ends within its 15 seconds on
// its own clock.
TEST_F(ViewerPhpTest, AListOfManyRdateValuesStopsAtThePagesTimeAndThePageEndsWithinIt)
{
    QByteArray zone = "BEGIN:VTIMEZONE\nTZID:Office\n";
    for (int year = 1950; year < 1980; ++year) {
        const QByteArray y = QByteArray::number(year);
        zone += "BEGIN:DAYLIGHT\nDTSTART:" + y +
                "0401T020000\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\n"
                "BEGIN:STANDARD\nDTSTART:" +
                y + "1001T030000\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n";
    }
    zone += "END:VTIMEZONE\n";
    write(QStringLiteral("calendars/a.ics"),
          vevents(zone + vevent("DTSTART;TZID=Office:20250115T100000\nSUMMARY:zoned\n"), "X-WR-CALNAME:Zoned\n"));
    const QByteArray many = ManyDates("Many dates 1", zone);
    ASSERT_LT(many.size(), 8 * kMiB);
    write(QStringLiteral("calendars/b1.ics"), many);
    write(QStringLiteral("calendars/b2.ics"), QByteArray(many).replace("Many dates 1", "Many dates 2"));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    // The clock moves on to 12 s as the page looks at it before its second calendar, and to 12.95 s as it first
    // looks at it in that calendar's RDATE list; the page's end on its clock is kept.
    const QString ended = m_dir.filePath(QStringLiteral("ended.txt"));
    m_phpBefore =
        ClockMovedOn({{QStringLiteral("$from[0] === 'calendars_load' && ++$n === 2"), QStringLiteral("read"), 1},
                      {QStringLiteral("in_array('rdate_starts', $from, true)"), QStringLiteral("read"), 0.05}}) +
        QStringLiteral("register_shutdown_function(static function () {"
                       "    $start = page_deadline() - page_seconds() * VIEWER_PAGE_STAGE_ENDS['read'];"
                       "    file_put_contents('%1', sprintf('%.3f', page_clock() - $start));"
                       "});")
            .arg(ended);
    const QString page = render(QStringLiteral("view=year&date=20250115"), 60000, kMemoryLimit);
    QFile endedFile(ended);
    ASSERT_TRUE(endedFile.open(QIODevice::ReadOnly));
    const double end = endedFile.readAll().toDouble();
    std::cout << "the page ended at " << end << " s on its clock\n";
    EXPECT_GE(end, 12.95);
    EXPECT_LT(end, 15.0);
    const QList<ShownEvent> expected = {{"Many dates 1", "2025-01-15", "08:00", "many dates"},
                                        {"Zoned", "2025-01-15", "09:00", "zoned"}};
    EXPECT_EQ(ShownEvents(page), expected);
    EXPECT_EQ(LegendTexts(page),
              (QStringList{QStringLiteral("Zoned"), QStringLiteral("Many dates 1 (shown in part)")}));
    EXPECT_EQ(Notices(page),
              (QStringList{QStringLiteral("The calendar “Many dates 1” is shown in part: the page's 15 seconds ran out "
                                          "while it was read."),
                           QStringLiteral("The calendar “Many dates 2” is not shown: the page's 15 seconds ran out "
                                          "before it was read."),
                           QStringLiteral("The page's 15 seconds ran out: it shows what it computed by then.")}));
}

// A list of EXDATE values that the page's time cuts leaves its event out, never shown with a repetition it
// excludes: of a daily event whose list of 100,000 past exceptions ends with the 15th of January 2025, the page
// cut inside that list shows none, and the calendar's other event (in part).
TEST_F(ViewerPhpTest, AnEventWhoseExceptionsThePagesTimeCutIsLeftOut)
{
    QByteArray exceptions;
    for (int i = 0; i < 100000; ++i)
        exceptions += "EXDATE:" + QDate(1700, 1, 1).addDays(i).toString(u"yyyyMMdd").toLatin1() + "T100000Z\n";
    write(QStringLiteral("calendars/a.ics"),
          vevents(vevent("DTSTART:20250114T080000Z\nSUMMARY:plain\n") +
                      vevent("DTSTART:20250113T100000Z\nRRULE:FREQ=DAILY;COUNT=5\nSUMMARY:daily\n" + exceptions +
                             "EXDATE:20250115T100000Z\n"),
                  "X-WR-CALNAME:Daily\n"));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    // The page's clock moves on at its third look inside the list, after 512 of its values.
    m_phpBefore = ClockMovedOnWhen(QStringLiteral("in_array('events_moment_keys', $from, true) && ++$n === 3"));
    const QString page = render(QStringLiteral("view=week&date=20250115"), 60000, kMemoryLimit);
    EXPECT_EQ(ShownEvents(page), (QList<ShownEvent>{{"Daily", "2025-01-14", "08:00", "plain"}}));
    EXPECT_EQ(
        Notices(page),
        (QStringList{
            QStringLiteral("The calendar “Daily” is shown in part: the page's 15 seconds ran out while it was read."),
            QStringLiteral("The page's 15 seconds ran out: it shows what it computed by then.")}));
}

} // namespace
