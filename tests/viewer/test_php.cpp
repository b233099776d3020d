// The calendar viewer folder run by php-cli: every PHP file passes `php -l`, the shipped settings template holds
// what the application rewrites, and index.php, in a copy of the folder set up by the application's own rewrite,
// shows the events of a table of calendar files on the right days at the right times, without a PHP warning,
// whatever the input. Remote calendars come from loopback HTTP servers; the headers from PHP's own web server.
#include "app/window/setup_items.h"
#include "support/python_http_server.h"
#include "support/scripted_http_server.h"
#include "viewer_php_fixture.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <deque>
#include <functional>
#include <iostream>

using namespace viewertest;

namespace {

// The bytes of a string literal that holds NULs, without its terminating one.
template <std::size_t N> QByteArray withNuls(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}

TEST(ViewerFolder, EveryPhpFilePassesPhpLint)
{
    ASSERT_FALSE(Program(QStringLiteral("php")).isEmpty()) << "php-cli is not installed";
    QStringList files;
    for (QDirIterator it(ViewerSourceFolder(), {QStringLiteral("*.php")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        files << it.next();
    ASSERT_TRUE(files.contains(ViewerSourceFolder() + QStringLiteral("/index.php"))) << files.join(u' ').toStdString();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const ProgramRun run =
            RunProgram(Program(QStringLiteral("php")), {QStringLiteral("-n"), QStringLiteral("-l"), file}, 30000);
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    }
}

// The application finds each default assignment by its exact text; the remote calendar lines go before the
// final "?>".
TEST(ViewerFolder, TheSettingsTemplateHoldsEachDefaultAssignmentOnceAndEndsWithTheClosingTag)
{
    QFile file(ViewerSourceFolder() + QStringLiteral("/config.inc.php"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("<?php\n"));
    EXPECT_TRUE(text.endsWith("\n?>\n"));
    EXPECT_EQ(text.count("?>"), 1);
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line :
         {QByteArray("$default_view \t\t\t= 'day';"), QByteArray("$language \t\t\t\t= 'English';"),
          QByteArray("$week_start_day \t\t= 'Sunday';"), QByteArray("$week_length\t\t\t= '7';"),
          QByteArray("$day_start \t\t\t\t= '0700';"), QByteArray("$day_end\t\t\t\t= '2300';"),
          QByteArray("$gridLength \t\t\t= '15';"), QByteArray("$charset\t\t\t\t= 'UTF-8';"),
          QByteArray("$timezone\t\t\t\t\t= '';"), QByteArray("$support_ical\t\t\t= 'no';"),
          QByteArray("$list_webcals = array();")}) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(text.count(line), 1);
        EXPECT_TRUE(lines.contains(line)) << "not a whole line";
    }
}

// The FTP tree upload skips empty files and the local copy skips names beginning with ".": the calendar folder
// must hold a visible, non-empty file to arrive on the server at all.
TEST(ViewerFolder, TheCalendarFolderSurvivesAnInstallCopy)
{
    QDir calendars(ViewerSourceFolder() + QStringLiteral("/calendars"));
    ASSERT_TRUE(calendars.exists());
    bool holdsAFile = false;
    for (const QFileInfo& entry : calendars.entryInfoList(QDir::Files))
        holdsAFile = holdsAFile || entry.size() > 0;
    EXPECT_TRUE(holdsAFile);

    QTemporaryDir target;
    QString error;
    ASSERT_TRUE(orrimo::CopyViewerTree(ViewerSourceFolder(), target.path(), &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(target.filePath(QStringLiteral("calendars"))).isDir());
    EXPECT_TRUE(QFileInfo(target.filePath(QStringLiteral("README"))).isFile());
}

struct CalendarCase
{
    const char* name;
    std::function<void(orrimo::ViewerChoices&)> choose;
    QList<std::pair<QString, QByteArray>> files; // into calendars/
    QString query;
    QList<ShownEvent> expected;
};

// A zone that only the file defines: the US eastern rules, changed in 2007, as calendar programs export them.
const QByteArray kCustomEastern = "BEGIN:VTIMEZONE\nTZID:Custom Eastern\n"
                                  "BEGIN:STANDARD\nDTSTART:19671029T020000\n"
                                  "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=20061029T060000Z\n"
                                  "TZOFFSETFROM:-0400\nTZOFFSETTO:-0500\nEND:STANDARD\n"
                                  "BEGIN:DAYLIGHT\nDTSTART:19870405T020000\n"
                                  "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU;UNTIL=20060402T070000Z\n"
                                  "TZOFFSETFROM:-0500\nTZOFFSETTO:-0400\nEND:DAYLIGHT\n"
                                  "BEGIN:DAYLIGHT\nDTSTART:20070311T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\n"
                                  "TZOFFSETFROM:-0500\nTZOFFSETTO:-0400\nEND:DAYLIGHT\n"
                                  "BEGIN:STANDARD\nDTSTART:20071104T020000\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\n"
                                  "TZOFFSETFROM:-0400\nTZOFFSETTO:-0500\nEND:STANDARD\nEND:VTIMEZONE\n";

// Berlin's rules as a file defines them: summer time from the last Sunday of March, 02:00, to the last Sunday of
// October, 03:00.
const QByteArray kCustomBerlin = "BEGIN:VTIMEZONE\nTZID:Custom Berlin\n"
                                 "BEGIN:DAYLIGHT\nDTSTART:19810329T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
                                 "TZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\n"
                                 "BEGIN:STANDARD\nDTSTART:19961027T030000\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\n"
                                 "TZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\nEND:VTIMEZONE\n";

// Events at 02:30 Berlin time on `day`, and weekly from `weekBefore`, in PHP's zone and in the file's own.
QByteArray berlinAtHalfPastTwo(const QByteArray& day, const QByteArray& weekBefore)
{
    QByteArray events = kCustomBerlin;
    const QList<std::pair<QByteArray, QByteArray>> zones = {{"Europe/Berlin", "known zone"},
                                                            {"Custom Berlin", "own zone"}};
    for (const auto& [tzid, name] : zones) {
        events += vevent("DTSTART;TZID=" + tzid + ":" + day + "T023000\nSUMMARY:" + name + "\n");
        events += vevent("DTSTART;TZID=" + tzid + ":" + weekBefore +
                         "T023000\nRRULE:FREQ=WEEKLY;COUNT=2\nSUMMARY:" + name + ", weekly\n");
    }
    return vevents(events);
}

void zone(orrimo::ViewerChoices& c, const char* name)
{
    c.timezone = QString::fromLatin1(name);
}

const QList<CalendarCase>& CalendarCases()
{
    static const QList<CalendarCase> cases = {
        {"folded lines, escapes and quoted parameters, CR LF",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"home.ics", "BEGIN:VCALENDAR\r\nX-WR-CALNAME:Home\\, sweet\r\nBEGIN:VEVENT\r\n"
                       "ATTENDEE;CN=\"Doe: John; Jr\";ROLE=CHAIR:mailto:john@example.org\r\n"
                       "DTSTART;X-NOTE=\"a:b;c\";TZID=\"Europe/London\":20250114T120000\r\n"
                       "SUMMARY:Lunch\\, with\\; friends \\\\ and\\nmore\r\n , folded with a space\r\n\t and a TAB\r\n"
                       "END:VEVENT\r\nEND:VCALENDAR\r\n"}},
         "view=week&date=20250115",
         {{"Home, sweet", "2025-01-14", "12:00", "Lunch, with; friends \\ and\nmore, folded with a space and a TAB"}}},

        {"UTC, named zone, floating and unknown zone times, shown in New York",
         [](orrimo::ViewerChoices& c) { zone(c, "America/New_York"); },
         {{"work.ics", vevents(vevent("DTSTART:20250114T150000Z\nDTEND:20250114T160000Z\nSUMMARY:utc\n") +
                               vevent("DTSTART;TZID=Europe/Paris:20250114T160000\nSUMMARY:paris\n") +
                               vevent("DTSTART:20250115T093000\nSUMMARY:floating\n") +
                               vevent("DTSTART;TZID=Mars/Olympus_Mons:20250116T110000\nSUMMARY:unknown zone\n") +
                               vevent("DTSTART;TZID=/Asia/Tokyo:20250117T000000\nSUMMARY:tokyo midnight\n") +
                               vevent("DTSTART:20250118T030000Z\nSUMMARY:utc night\n"))}},
         "view=week&date=20250115",
         {{"Work", "2025-01-14", "10:00", "paris"},
          {"Work", "2025-01-14", "10:00", "utc"},
          {"Work", "2025-01-15", "09:30", "floating"},
          {"Work", "2025-01-16", "10:00", "tokyo midnight"},
          {"Work", "2025-01-16", "11:00", "unknown zone"},
          {"Work", "2025-01-17", "22:00", "utc night"}}},

        {"all-day events keep their days in a zone far from UTC",
         [](orrimo::ViewerChoices& c) { zone(c, "Pacific/Auckland"); },
         {{"work.ics", vevents(vevent("DTSTART;VALUE=DATE:20250114\nSUMMARY:one day\n") +
                               vevent("DTSTART;VALUE=DATE:20250116\nDTEND;VALUE=DATE:20250119\nSUMMARY:three days\n") +
                               vevent("DTSTART:20250113\nDURATION:P1D\nSUMMARY:date without VALUE\n"))}},
         "view=week&date=20250115",
         {{"Work", "2025-01-13", "", "date without VALUE"},
          {"Work", "2025-01-14", "", "one day"},
          {"Work", "2025-01-16", "", "three days"},
          {"Work", "2025-01-17", "", "three days"},
          {"Work", "2025-01-18", "", "three days"}}},

        {"weekly on three days with COUNT and EXDATE, the week holding the excluded day",
         [](orrimo::ViewerChoices& c) { zone(c, "America/New_York"); },
         {{"work.ics", vevents(vevent("DTSTART;TZID=America/New_York:20250106T090000\nDURATION:PT30M\n"
                                      "RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=8\n"
                                      "EXDATE;TZID=America/New_York:20250115T090000\nSUMMARY:standup\n"))}},
         "view=week&date=20250115",
         {{"Work", "2025-01-13", "09:00", "standup"}, {"Work", "2025-01-17", "09:00", "standup"}}},

        {"weekly with COUNT: the eighth repetition is the last",
         [](orrimo::ViewerChoices& c) { zone(c, "America/New_York"); },
         {{"work.ics", vevents(vevent("DTSTART;TZID=America/New_York:20250106T090000\nDURATION:PT30M\n"
                                      "RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=8\n"
                                      "EXDATE;TZID=America/New_York:20250115T090000\nSUMMARY:standup\n"))}},
         "view=week&date=20250122",
         {{"Work", "2025-01-20", "09:00", "standup"}, {"Work", "2025-01-22", "09:00", "standup"}}},

        {"COUNT is kept when the week shown lies far after the first repetition",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"work.ics", vevents(vevent("DTSTART:20240101T060000Z\nRRULE:FREQ=DAILY;COUNT=380\nSUMMARY:daily\n") +
                               vevent("DTSTART:20241231T070000Z\nRRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH;COUNT=3\n"
                                      "SUMMARY:fortnightly\n") +
                               vevent("DTSTART:20240703T080000Z\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=85\n"
                                      "SUMMARY:three a week\n"))}},
         "view=week&date=20250115",
         {{"Work", "2025-01-13", "06:00", "daily"},
          {"Work", "2025-01-13", "08:00", "three a week"},
          {"Work", "2025-01-14", "06:00", "daily"},
          {"Work", "2025-01-14", "07:00", "fortnightly"},
          {"Work", "2025-01-15", "08:00", "three a week"}}},

        {"a weekly event keeps its clock time in its zone across the change to summer time",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"work.ics", vevents(vevent("DTSTART;TZID=America/New_York:20250303T090000\nRRULE:FREQ=WEEKLY;INTERVAL=1\n"
                                      "SUMMARY:weekly\n"))}},
         "view=month&date=20250301",
         {{"Work", "2025-03-03", "14:00", "weekly"},
          {"Work", "2025-03-10", "13:00", "weekly"},
          {"Work", "2025-03-17", "13:00", "weekly"},
          {"Work", "2025-03-24", "13:00", "weekly"},
          {"Work", "2025-03-31", "13:00", "weekly"}}},

        {"daily with INTERVAL and UNTIL, monthly on a missing day and on the second Tuesday, yearly",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"work.ics",
           vevents(vevent("DTSTART:20250101T080000Z\nRRULE:FREQ=DAILY;INTERVAL=10;UNTIL=20250220T080000Z\n"
                          "SUMMARY:every ten days\n") +
                   vevent("DTSTART:20241231T120000Z\nRRULE:FREQ=MONTHLY\nSUMMARY:on the 31st\n") +
                   vevent("DTSTART:20250114T170000Z\nRRULE:FREQ=MONTHLY;BYDAY=2TU\nSUMMARY:second Tuesday\n") +
                   vevent("DTSTART;VALUE=DATE:20190214\nRRULE:FREQ=YEARLY\nSUMMARY:yearly\n") +
                   vevent("DTSTART;VALUE=DATE:20200229\nRRULE:FREQ=YEARLY\nSUMMARY:leap day\n"))}},
         "view=month&date=20250210",
         {{"Work", "2025-01-31", "08:00", "every ten days"},
          {"Work", "2025-01-31", "12:00", "on the 31st"},
          {"Work", "2025-02-10", "08:00", "every ten days"},
          {"Work", "2025-02-11", "17:00", "second Tuesday"},
          {"Work", "2025-02-14", "", "yearly"},
          {"Work", "2025-02-20", "08:00", "every ten days"}}},

        {"the year view lists each event once, under its first day",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"work.ics", vevents(vevent("DTSTART;VALUE=DATE:20250130\nDTEND;VALUE=DATE:20250203\nSUMMARY:long\n") +
                               vevent("DTSTART:20250105T100000Z\nRRULE:FREQ=MONTHLY;COUNT=3\nSUMMARY:monthly\n") +
                               vevent("DTSTART:20241231T230000Z\nDTEND:20250101T010000Z\nSUMMARY:new year\n"))}},
         "view=year&date=20250601",
         {{"Work", "2025-01-01", "", "new year"},
          {"Work", "2025-01-05", "10:00", "monthly"},
          {"Work", "2025-01-30", "", "long"},
          {"Work", "2025-02-05", "10:00", "monthly"},
          {"Work", "2025-03-05", "10:00", "monthly"}}},

        {"events written on days outside the week that reach into it",
         [](orrimo::ViewerChoices& c) { zone(c, "Pacific/Pago_Pago"); },
         {{"work.ics",
           vevents(vevent("DTSTART;TZID=Pacific/Kiritimati:20250121T003000\nSUMMARY:written two days later\n") +
                   vevent("DTSTART;VALUE=DATE:20241201\nDTEND;VALUE=DATE:20250114\nSUMMARY:since December\n") +
                   vevent("DTSTART:20241231T120000Z\nDTEND:20250113T120000Z\nSUMMARY:timed, since December\n") +
                   vevent("DTSTART;TZID=Pacific/Kiritimati:20250121T020000\nSUMMARY:after the week\n") +
                   vevent("DTSTART;VALUE=DATE:20241201\nDTEND;VALUE=DATE:20250113\nSUMMARY:before the week\n"))}},
         "view=week&date=20250115",
         {{"Work", "2025-01-13", "", "since December"},
          {"Work", "2025-01-13", "", "timed, since December"},
          {"Work", "2025-01-19", "23:30", "written two days later"}}},

        {"the day view: an overnight event's second day sits in the all-day row",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"work.ics", vevents(vevent("DTSTART:20250114T220000Z\nDTEND:20250115T020000Z\nSUMMARY:overnight\n") +
                               vevent("DTSTART:20250115T080000Z\nSUMMARY:morning\n") +
                               vevent("DTSTART:20250116T080000Z\nSUMMARY:tomorrow\n"))}},
         "view=day&date=20250115",
         {{"Work", "2025-01-15", "", "overnight"}, {"Work", "2025-01-15", "08:00", "morning"}}},

        {"a changed repetition replaces the one it names",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"work.ics",
           vevents(vevent("UID:r1\nDTSTART:20250113T100000Z\nRRULE:FREQ=DAILY;COUNT=3\nSUMMARY:daily\n") +
                   vevent("UID:r1\nRECURRENCE-ID:20250114T100000Z\nDTSTART:20250114T160000Z\nSUMMARY:moved\n"))}},
         "view=week&date=20250115",
         {{"Work", "2025-01-13", "10:00", "daily"},
          {"Work", "2025-01-14", "16:00", "moved"},
          {"Work", "2025-01-15", "10:00", "daily"}}},

        {"a rule whose UNTIL lies before its start still shows the start",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"work.ics",
           vevents(vevent("DTSTART:20250114T100000Z\nRRULE:FREQ=DAILY;UNTIL=20250101T000000Z\nSUMMARY:timed\n") +
                   vevent("DTSTART;VALUE=DATE:20250115\nRRULE:FREQ=WEEKLY;UNTIL=20250110\nSUMMARY:all day\n") +
                   vevent("DTSTART:20250116T090000Z\nRRULE:FREQ=WEEKLY;BYDAY=TH;UNTIL=20250116T080000Z\n"
                          "SUMMARY:an hour before\n"))}},
         "view=month&date=20250115",
         {{"Work", "2025-01-14", "10:00", "timed"},
          {"Work", "2025-01-15", "", "all day"},
          {"Work", "2025-01-16", "09:00", "an hour before"}}},

        {"a repetition of an all-day series changed by a RECURRENCE-ID written as a date-time",
         [](orrimo::ViewerChoices& c) { zone(c, "America/New_York"); },
         {{"work.ics",
           vevents(vevent("UID:w1\nDTSTART;VALUE=DATE:20200402\nRRULE:FREQ=WEEKLY\nSUMMARY:weekly\n") +
                   vevent("UID:w1\nRECURRENCE-ID;TZID=GMT Standard Time:20200416T000000\n"
                          "DTSTART;VALUE=DATE:20200417\nSUMMARY:moved to Friday\n") +
                   vevent("UID:d1\nRECURRENCE-ID:20200414T000000Z\nDTSTART;VALUE=DATE:20200414\n"
                          "SUMMARY:changed Tuesday\n") +
                   vevent("UID:d1\nDTSTART;VALUE=DATE:20200413\nRRULE:FREQ=DAILY;COUNT=3\nSUMMARY:daily\n"))}},
         "view=week&date=20200415",
         {{"Work", "2020-04-13", "", "daily"},
          {"Work", "2020-04-14", "", "changed Tuesday"},
          {"Work", "2020-04-15", "", "daily"},
          {"Work", "2020-04-17", "", "moved to Friday"}}},

        {"a repetition changed twice shows once: the higher SEQUENCE, else the later in the file",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"work.ics", vevents(vevent("UID:s1\nDTSTART:20250113T100000Z\nRRULE:FREQ=DAILY;COUNT=3\nSUMMARY:daily\n") +
                               vevent("UID:s1\nRECURRENCE-ID:20250114T100000Z\nSEQUENCE:2\nDTSTART:20250114T120000Z\n"
                                      "SUMMARY:second change\n") +
                               vevent("UID:s1\nRECURRENCE-ID:20250114T100000Z\nSEQUENCE:1\nDTSTART:20250114T110000Z\n"
                                      "SUMMARY:first change\n") +
                               vevent("UID:s1\nRECURRENCE-ID:20250115T100000Z\nDTSTART:20250115T110000Z\n"
                                      "SUMMARY:earlier copy\n") +
                               vevent("UID:s1\nRECURRENCE-ID:20250115T100000Z\nDTSTART:20250115T120000Z\n"
                                      "SUMMARY:later copy\n"))}},
         "view=week&date=20250115",
         {{"Work", "2025-01-13", "10:00", "daily"},
          {"Work", "2025-01-14", "12:00", "second change"},
          {"Work", "2025-01-15", "12:00", "later copy"}}},

        {"RDATE adds days, date-times and periods of their own length; EXDATE removes them",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"work.ics", vevents(vevent("UID:r1\nDTSTART:20250113T100000Z\nDTEND:20250113T110000Z\n"
                                      "RDATE:20250114T150000Z,20250118T150000Z,20250113T100000Z\n"
                                      "RDATE;TZID=Europe/Paris:20250119T100000\n"
                                      "RDATE;VALUE=PERIOD:20250115T220000Z/PT4H,20250116T070000Z/20250116T073000Z\n"
                                      "RDATE;VALUE=DATE:20250117\nEXDATE:20250118T150000Z\nSUMMARY:timed\n") +
                               vevent("UID:r2\nDTSTART;VALUE=DATE:20250113\nRDATE;VALUE=DATE:20250115,20250117\n"
                                      "EXDATE;VALUE=DATE:20250117\nSUMMARY:all day\n") +
                               vevent("UID:r3\nDTSTART:20250106T180000Z\nRRULE:FREQ=WEEKLY;COUNT=2\n"
                                      "RDATE:20250116T180000Z\nSUMMARY:weekly\n") +
                               vevent("UID:r4\nDTSTART:20250101T090000Z\nRDATE;VALUE=PERIOD:20250110T090000Z/P5D\n"
                                      "SUMMARY:long period before the week\n"))}},
         "view=week&date=20250115",
         {{"Work", "2025-01-13", "", "all day"},
          {"Work", "2025-01-13", "", "long period before the week"},
          {"Work", "2025-01-13", "10:00", "timed"},
          {"Work", "2025-01-13", "18:00", "weekly"},
          {"Work", "2025-01-14", "", "long period before the week"},
          {"Work", "2025-01-14", "15:00", "timed"},
          {"Work", "2025-01-15", "", "all day"},
          {"Work", "2025-01-15", "", "long period before the week"},
          {"Work", "2025-01-15", "22:00", "timed"},
          {"Work", "2025-01-16", "", "timed"},
          {"Work", "2025-01-16", "07:00", "timed"},
          {"Work", "2025-01-16", "18:00", "weekly"},
          {"Work", "2025-01-17", "10:00", "timed"},
          {"Work", "2025-01-19", "09:00", "timed"}}},

        {"the hour repeated when summer time ends is the earlier, in a zone PHP knows and in the file's own",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"work.ics", berlinAtHalfPastTwo("20221030", "20221023")}},
         "view=day&date=20221030",
         {{"Work", "2022-10-30", "00:30", "known zone"},
          {"Work", "2022-10-30", "00:30", "known zone, weekly"},
          {"Work", "2022-10-30", "00:30", "own zone"},
          {"Work", "2022-10-30", "00:30", "own zone, weekly"}}},

        {"the hour skipped when summer time begins is read with the offset before it, in both kinds of zone",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"work.ics", berlinAtHalfPastTwo("20220327", "20220320")}},
         "view=day&date=20220327",
         {{"Work", "2022-03-27", "01:30", "known zone"},
          {"Work", "2022-03-27", "01:30", "known zone, weekly"},
          {"Work", "2022-03-27", "01:30", "own zone"},
          {"Work", "2022-03-27", "01:30", "own zone, weekly"}}},

        {"broken input is skipped; the good events beside it are shown",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"broken.ics",
           vevents(QByteArray("garbage line without colon\n;PARAM=x:value\nEND:VEVENT\n") +
                   vevent("DTSTART:2025-13-45\nSUMMARY:bad date\n") +
                   vevent("DTSTART:20251345T250000\nSUMMARY:impossible date\n") +
                   vevent("DTSTART;TZID=Europe/Paris:\nSUMMARY:empty date\n") + vevent("SUMMARY:no start\n") +
                   vevent("DTSTART:20250113T100000Z\nDTEND:20250113T090000Z\nSUMMARY:ends before start\n") +
                   vevent("DTSTART:20250114T100000Z\nDURATION:forever\nSUMMARY:bad duration\n") +
                   vevent("DTSTART:20250115T100000Z\nRRULE:FREQ=SECONDLY\nSUMMARY:unknown frequency\n") +
                   vevent("DTSTART:20250116T100000Z\nRRULE:FREQ=MONTHLY;BYWEEKNO=3;BYDAY=MO\n"
                          "SUMMARY:unknown rule part\n") +
                   vevent("DTSTART:20250110T070000Z\nRRULE:FREQ=DAILY;INTERVAL=0;COUNT=x;UNTIL=never\n"
                          "SUMMARY:nonsense numbers\n") +
                   vevent("DTSTART:19000101T060000Z\nRRULE:FREQ=DAILY;COUNT=999999999\nSUMMARY:since 1900\n") +
                   QByteArray("BEGIN:VEVENT\nDTSTART:20250117T100000Z\nSUMMARY:never ended\n"
                              "BEGIN:VALARM\nDTSTART:20250117T110000Z\nSUMMARY:alarm\nEND:VALARM\n") +
                   withNuls("\x00\x01\xff binary\n"))},
          {"empty.ics", ""},
          {"binary.ics", withNuls("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xfe")}},
         "view=week&date=20250115",
         [] {
             QList<ShownEvent> e = {{"Work", "2025-01-13", "10:00", "ends before start"},
                                    {"Work", "2025-01-14", "10:00", "bad duration"},
                                    {"Work", "2025-01-15", "10:00", "unknown frequency"},
                                    {"Work", "2025-01-16", "10:00", "unknown rule part"}};
             for (int day = 13; day <= 19; ++day) {
                 e.append({"Work", QStringLiteral("2025-01-%1").arg(day), "06:00", "since 1900"});
                 e.append({"Work", QStringLiteral("2025-01-%1").arg(day), "07:00", "nonsense numbers"});
             }
             std::sort(e.begin(), e.end());
             return e;
         }()},

        {"zones named as Windows programs name them, and a zone of the file's own, in summer time",
         [](orrimo::ViewerChoices& c) { zone(c, "Europe/Paris"); },
         {{"work.ics", vevents(kCustomEastern +
                               vevent("DTSTART;TZID=\"Eastern Standard Time\":20250318T090000\nSUMMARY:windows\n") +
                               vevent("DTSTART;TZID=W. Europe Standard Time:20250318T100000\nSUMMARY:berlin\n") +
                               vevent("DTSTART;TZID=\"Tokyo Standard Time\":20250319T090000\nSUMMARY:tokyo\n") +
                               vevent("DTSTART;TZID=\"Custom Eastern\":20250318T093000\nSUMMARY:own zone\n") +
                               vevent("DTSTART;TZID=\"Custom Eastern\":20250320T090000\n"
                                      "RRULE:FREQ=DAILY;COUNT=2\nSUMMARY:own zone, repeated\n"))}},
         "view=week&date=20250318",
         {{"Work", "2025-03-18", "10:00", "berlin"},
          {"Work", "2025-03-18", "14:00", "windows"},
          {"Work", "2025-03-18", "14:30", "own zone"},
          {"Work", "2025-03-19", "01:00", "tokyo"},
          {"Work", "2025-03-20", "14:00", "own zone, repeated"},
          {"Work", "2025-03-21", "14:00", "own zone, repeated"}}},

        {"a zone of the file's own, by the rules in force at the event's date",
         [](orrimo::ViewerChoices& c) { zone(c, "Europe/Paris"); },
         {{"work.ics", vevents(kCustomEastern + vevent("DTSTART;TZID=Custom Eastern:20050105T090000\n"
                                                       "RRULE:FREQ=WEEKLY;BYDAY=WE;COUNT=20\nSUMMARY:wednesdays\n"))}},
         "view=month&date=20050401",
         {{"Work", "2005-03-30", "16:00", "wednesdays"},
          {"Work", "2005-04-06", "15:00", "wednesdays"},
          {"Work", "2005-04-13", "15:00", "wednesdays"},
          {"Work", "2005-04-20", "15:00", "wednesdays"},
          {"Work", "2005-04-27", "15:00", "wednesdays"}}},

        {"an iso-8859-1 calendar with charset iso-8859-1",
         [](orrimo::ViewerChoices& c) {
             zone(c, "UTC");
             c.charset = QStringLiteral("iso-8859-1");
         },
         {{"latin.ics", vevents(vevent("DTSTART:20250114T100000Z\nSUMMARY:Caf\xe9 cr\xe8me \xe0 9\xb0\n"),
                                "X-WR-CALNAME:M\xfcller\n")}},
         "view=week&date=20250115",
         {{"M\u00fcller", "2025-01-14", "10:00", "Caf\u00e9 cr\u00e8me \u00e0 9\u00b0"}}},

        {"a UTF-8 calendar with charset UTF-8, a stray Latin-1 byte replaced",
         [](orrimo::ViewerChoices& c) { zone(c, "UTC"); },
         {{"utf8.ics", vevents(vevent("DTSTART:20250114T100000Z\nSUMMARY:Caf\xc3\xa9 \xe2\x82\xac \xe9\n"),
                               "X-WR-CALNAME:\xe6\x97\xa5\xe6\x9c\xac\n")}},
         "view=week&date=20250115",
         {{"\u65e5\u672c", "2025-01-14", "10:00", "Caf\u00e9 \u20ac \ufffd"}}},
    };
    return cases;
}

TEST_F(ViewerPhpTest, ShowsTheEventsOfEachCalendarOnTheirDaysAtTheirTimes)
{
    for (const CalendarCase& c : CalendarCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emptyCalendars());
        orrimo::ViewerChoices choices;
        c.choose(choices);
        configure(choices);
        for (const auto& [name, bytes] : c.files)
            write(QStringLiteral("calendars/") + name, bytes);
        const QString page = render(c.query);
        EXPECT_EQ(ShownEvents(page), c.expected) << page.toStdString();
    }
}

// Text from a calendar reaches the page as text, never as markup: in elements, in attributes and in addresses.
TEST_F(ViewerPhpTest, CalendarTextIsEscapedEverywhereItIsPrinted)
{
    const QByteArray summary = "<script>alert(1)</script> \"quoted\" 'single' & <b>bold</b>";
    const QByteArray calendarName = "Team \"A\" <img src=x onerror=alert(2)> & co";
    const QString fileName = QStringLiteral("it's \"x\" & <y> #1.ics");
    write(
        QStringLiteral("calendars/") + fileName,
        vevents(vevent("DTSTART:20250114T150000Z\nSUMMARY:" + summary + "\n"), "X-WR-CALNAME:" + calendarName + "\n"));
    write(QStringLiteral("calendars/plain.ics"), vevents(vevent("DTSTART:20250115T150000Z\nSUMMARY:plain\n")));
    const QString page = render(QStringLiteral("view=week&date=20250115"));

    EXPECT_FALSE(page.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_FALSE(page.contains(QStringLiteral("<img"), Qt::CaseInsensitive));
    EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
    const QList<ShownEvent> events = ShownEvents(page);
    ASSERT_EQ(events.size(), 2) << page.toStdString();
    EXPECT_EQ(events[0].summary, QString::fromUtf8(summary));
    EXPECT_EQ(events[0].calendar, QString::fromUtf8(calendarName));
    // The settings written by the application offer the calendar files for download.
    EXPECT_TRUE(page.contains(QStringLiteral("href=\"calendars/it%27s%20%22x%22%20%26%20%3Cy%3E%20%231.ics\"")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("href=\"calendars/plain.ics\""))) << page.toStdString();
}

// Only *.ics files of the calendar folder are calendars; the folder's own index page, other files, hidden files
// and folders are not.
TEST_F(ViewerPhpTest, ReadsOnlyTheCalendarFilesOfTheCalendarFolder)
{
    const QByteArray calendar = vevents(vevent("DTSTART:20250114T150000Z\nSUMMARY:shown\n"), "");
    write(QStringLiteral("calendars/Work.ICS"), calendar);
    write(QStringLiteral("calendars/notes.txt"), calendar);
    write(QStringLiteral("calendars/.hidden.ics"), calendar);
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("calendars/folder.ics")));
    write(QStringLiteral("other.ics"), calendar);
    const QString page = render(QStringLiteral("view=week&date=20250115"));
    const QList<ShownEvent> expected = {{"Work", "2025-01-14", "15:00", "shown"}};
    EXPECT_EQ(ShownEvents(page), expected);
    EXPECT_EQ(LegendCalendars(page), QStringList{QStringLiteral("Work")});
}

struct SettingsCase
{
    const char* name;
    std::function<void(orrimo::ViewerChoices&)> choose;
    QString query;
    QString view, timezone, rangeStart, rangeEnd;
    QString firstSlot, lastSlot; // the day grid's rows; empty for the month and year views
    QString previous, next;      // the days the navigation links go to
};

TEST_F(ViewerPhpTest, FollowsTheSettingsAndTheQuery)
{
    const QList<SettingsCase> cases = {
        {"the application's defaults: week from Monday, 7 days, 07:00 to 20:00 by 15 minutes",
         [](orrimo::ViewerChoices&) {}, "date=20250115", "week", "UTC", "2025-01-13", "2025-01-19", "07:00", "19:45",
         "20250106", "20250120"},
        {"the old spelling Thuesday, 3 days, 30 minutes",
         [](orrimo::ViewerChoices& c) {
             c.weekStartDay = "Thuesday";
             c.weekLength = "3";
             c.gridLength = "30";
         },
         "date=20250115", "week", "UTC", "2025-01-14", "2025-01-16", "07:00", "19:30", "20250107", "20250121"},
        {"Sunday and 9 days, the whole day by hours",
         [](orrimo::ViewerChoices& c) {
             c.weekStartDay = "Sunday";
             c.weekLength = "9";
             c.dayStart = "0000";
             c.dayEnd = "2300";
             c.gridLength = "60";
         },
         "date=20250115", "week", "UTC", "2025-01-12", "2025-01-20", "00:00", "22:00", "20250105", "20250119"},
        {"day view by default, 45 minutes",
         [](orrimo::ViewerChoices& c) {
             c.defaultView = "day";
             c.dayStart = "0800";
             c.dayEnd = "1100";
             c.gridLength = "45";
         },
         "date=20250301", "day", "UTC", "2025-03-01", "2025-03-01", "08:00", "10:15", "20250228", "20250302"},
        {"month view from Sunday, a zone of the old names",
         [](orrimo::ViewerChoices& c) {
             c.defaultView = "month";
             c.weekStartDay = "Sunday";
             c.timezone = "US/Eastern";
         },
         "date=20250115", "month", "US/Eastern", "2024-12-29", "2025-02-01", "", "", "20241201", "20250201"},
        {"the query's view wins over the setting", [](orrimo::ViewerChoices& c) { c.defaultView = "month"; },
         "view=year&date=20240229", "year", "UTC", "2024-01-01", "2024-12-31", "", "", "20230101", "20250101"},
        {"a time-zone name PHP does not know keeps the server's zone",
         [](orrimo::ViewerChoices& c) { c.timezone = "Same as Server"; }, "view=day&date=20250115", "day", "UTC",
         "2025-01-15", "2025-01-15", "07:00", "19:45", "20250114", "20250116"},
        {"settings out of range take their defaults",
         [](orrimo::ViewerChoices& c) {
             c.defaultView = "decade";
             c.weekStartDay = "Caturday";
             c.weekLength = "many";
             c.dayStart = "2500";
             c.dayEnd = "0700";
             c.gridLength = "7";
         },
         "date=20250115", "week", "UTC", "2025-01-13", "2025-01-19", "07:00", "23:45", "20250106", "20250120"},
        {"a query that is not a view or a day is ignored", [](orrimo::ViewerChoices&) {},
         "view=../../etc/passwd&date[]=20250115&view[]=day", "week", "UTC", "", "", "07:00", "19:45", "", ""},
        {"an impossible day is ignored", [](orrimo::ViewerChoices&) {}, "view=day&date=20251340", "day", "UTC", "", "",
         "07:00", "19:45", "", ""},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        orrimo::ViewerChoices choices;
        c.choose(choices);
        configure(choices);
        const QString page = render(c.query);
        EXPECT_EQ(BodyAttribute(page, QStringLiteral("data-view")), c.view);
        EXPECT_EQ(BodyAttribute(page, QStringLiteral("data-timezone")), c.timezone);
        if (c.rangeStart.isEmpty()) {
            // Today's page, in the server's zone (UTC here).
            const QString todayUtc = QDateTime::currentDateTimeUtc().date().toString(u"yyyy-MM-dd");
            EXPECT_LE(BodyAttribute(page, QStringLiteral("data-range-start")), todayUtc);
            EXPECT_GE(BodyAttribute(page, QStringLiteral("data-range-end")), todayUtc);
            continue;
        }
        EXPECT_EQ(BodyAttribute(page, QStringLiteral("data-range-start")), c.rangeStart);
        EXPECT_EQ(BodyAttribute(page, QStringLiteral("data-range-end")), c.rangeEnd);
        static const QRegularExpression slot(
            QStringLiteral("<td class=\"slot[^\"]*\" data-date=\"([^\"]*)\" data-slot=\"([^\"]*)\""));
        QStringList gridRows;
        for (auto it = slot.globalMatch(page); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(1) == c.rangeStart)
                gridRows << m.captured(2);
        }
        EXPECT_EQ(gridRows.value(0), c.firstSlot);
        EXPECT_EQ(gridRows.isEmpty() ? QString() : gridRows.last(), c.lastSlot);
        const auto linkTo = [&](const char* rel) {
            static const QRegularExpression link(
                QStringLiteral("<a href=\"index\\.php\\?view=(\\w+)&amp;date=(\\d{8})\" rel=\"(\\w+)\""));
            for (auto it = link.globalMatch(page); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                if (m.captured(3) == QLatin1String(rel) && m.captured(1) == c.view)
                    return m.captured(2);
            }
            return QStringLiteral("<none>");
        };
        EXPECT_EQ(linkTo("prev"), c.previous);
        EXPECT_EQ(linkTo("next"), c.next);
    }
}

// Remote calendars of the settings come from real HTTP servers on loopback; webcal addresses are read over
// http; an address that fails, or that is not http, is left out (the page names it), and the page still comes.
// One that does not name itself is numbered by its place in the settings, the calendars left out counted too.
TEST_F(ViewerPhpTest, ShowsReadableRemoteCalendarsAndLeavesOutTheOthers)
{
    testsupport::PythonHttpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    server.put(QStringLiteral("team.ics"), vevents(vevent("DTSTART:20250114T150000Z\nSUMMARY:team meeting\n"), ""));
    server.put(QStringLiteral("error.ics"), "<html><body>Not found, but with status 200</body></html>");
    server.put(QStringLiteral("named.ics"),
               vevents(vevent("DTSTART:20250115T150000Z\nSUMMARY:named meeting\n"), "X-WR-CALNAME:Club\n"));
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.filePath(QStringLiteral("secret.ics"));
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(vevents(vevent("DTSTART:20250116T150000Z\nSUMMARY:local secret\n")));
    }
    // A port that nothing listens on: the server's own, once it is gone.
    testsupport::PythonHttpServer gone;
    ASSERT_TRUE(gone.start());
    const quint16 closedPort = gone.port();
    gone.stop();

    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    choices.remoteCalendars = {
        server.url(QStringLiteral("missing.ics")),
        QStringLiteral("webcal://127.0.0.1:%1/team.ics").arg(server.port()),
        server.url(QStringLiteral("named.ics")),
        server.url(QStringLiteral("error.ics")),
        QStringLiteral("http://127.0.0.1:%1/refused.ics").arg(closedPort),
        QStringLiteral("file://") + secret,
        secret,
        QStringLiteral("ftp://127.0.0.1/x.ics"),
    };
    configure(choices);
    const QString page = render(QStringLiteral("view=week&date=20250115"));
    const QList<ShownEvent> expected = {{"Remote calendar 2", "2025-01-14", "15:00", "team meeting"},
                                        {"Club", "2025-01-15", "15:00", "named meeting"}};
    EXPECT_EQ(ShownEvents(page), expected);
    EXPECT_EQ(LegendCalendars(page), (QStringList{QStringLiteral("Remote calendar 2"), QStringLiteral("Club")}));
}

// A remote calendar's address may carry a secret of its owner (a user name and password, a private path, a
// token in the query): it reaches that server only, never the page. Downloads are offered for the published
// files only.
TEST_F(ViewerPhpTest, NoRemoteAddressReachesThePage)
{
    testsupport::PythonHttpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(QDir(server.folder()).mkpath(QStringLiteral("private-7f3c9e1a2b4d6f80")));
    server.put(QStringLiteral("private.ics"), vevents(vevent("DTSTART:20250114T150000Z\nSUMMARY:private\n"), ""));
    server.put(QStringLiteral("index.html"), vevents(vevent("DTSTART:20250115T150000Z\nSUMMARY:unnamed\n"), ""));
    server.put(QStringLiteral("private-7f3c9e1a2b4d6f80/basic.ics"),
               vevents(vevent("DTSTART:20250116T150000Z\nSUMMARY:private path\n"), ""));
    server.put(QStringLiteral("feed.ics"), vevents(vevent("DTSTART:20250117T150000Z\nSUMMARY:feed event\n"), ""));
    ASSERT_TRUE(QDir(server.folder()).mkpath(QStringLiteral("feeds")));
    server.put(QStringLiteral("feeds/SECRETTOKEN123.ics"),
               vevents(vevent("DTSTART:20250119T150000Z\nSUMMARY:secret feed\n"), ""));
    write(QStringLiteral("calendars/local.ics"), vevents(vevent("DTSTART:20250118T150000Z\nSUMMARY:local\n"), ""));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    choices.remoteCalendars = {QStringLiteral("http://viewer:pa55word@127.0.0.1:%1/private.ics").arg(server.port()),
                               QStringLiteral("http://viewer:pa55word@127.0.0.1:%1/").arg(server.port()),
                               server.url(QStringLiteral("private-7f3c9e1a2b4d6f80/basic.ics")),
                               server.url(QStringLiteral("feed.ics?token=c2VjcmV0LXRva2Vu")),
                               server.url(QStringLiteral("feeds/SECRETTOKEN123.ics"))};
    configure(choices);
    const QString page = render(QStringLiteral("view=week&date=20250115"));
    const QStringList remotes = {QStringLiteral("Remote calendar 1"), QStringLiteral("Remote calendar 2"),
                                 QStringLiteral("Remote calendar 3"), QStringLiteral("Remote calendar 4"),
                                 QStringLiteral("Remote calendar 5")};
    EXPECT_EQ(LegendCalendars(page), QStringList{QStringLiteral("local")} + remotes);
    const QList<ShownEvent> shown = ShownEvents(page);
    EXPECT_EQ(shown.size(), 6) << page.toStdString();
    QStringList shownCalendars;
    for (const ShownEvent& e : shown)
        shownCalendars << e.calendar;
    EXPECT_EQ(shownCalendars, (remotes.mid(0, 4) + QStringList{QStringLiteral("local"), remotes[4]}));
    for (const char* secret : {"pa55word", "viewer:", "7f3c9e1a2b4d6f80", "token", "c2VjcmV0LXRva2Vu",
                               "http:", "SECRETTOKEN123", "basic", "feed\"", "127.0.0.1"}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(page.contains(QLatin1String(secret))) << page.toStdString();
    }
    EXPECT_FALSE(page.contains(QStringLiteral(":%1").arg(server.port())));
    static const QRegularExpression download(QStringLiteral("<a href=\"([^\"]*)\" class=\"download\">"));
    QStringList downloads;
    for (auto it = download.globalMatch(page); it.hasNext();)
        downloads << it.next().captured(1);
    EXPECT_EQ(downloads, QStringList{QStringLiteral("calendars/local.ics")});
}

// A server that sends a byte now and then holds neither its fetch past 5 seconds nor the page past 15, however
// many such calendars the settings name.
TEST_F(ViewerPhpTest, RemoteCalendarsThatTrickleBytesDoNotHoldThePage)
{
    QByteArray reply = "HTTP/1.0 200 OK\r\nContent-Type: text/calendar\r\n\r\n" +
                       vevents(vevent("DTSTART:20250114T150000Z\nSUMMARY:trickled\n"), "");
    std::deque<testsupport::ScriptedHttpServer> servers(3);
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    for (testsupport::ScriptedHttpServer& server : servers) {
        testsupport::HttpReply trickle;
        trickle.stepwise = true;
        for (const char byte : reply)
            trickle.pieces.append(QByteArray(1, byte));
        server.fallback = trickle;
        choices.remoteCalendars << server.url(QStringLiteral("/slow.ics"));
    }
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        for (testsupport::ScriptedHttpServer& server : servers)
            server.release();
    });
    tick.start(1000);
    write(QStringLiteral("calendars/local.ics"), vevents(vevent("DTSTART:20250114T150000Z\nSUMMARY:local\n"), ""));
    configure(choices);
    QElapsedTimer clock;
    clock.start();
    const QString page = render(QStringLiteral("view=week&date=20250115"), 120000);
    EXPECT_LT(clock.elapsed(), 15000);
    const QList<ShownEvent> expected = {{"local", "2025-01-14", "15:00", "local"}};
    EXPECT_EQ(ShownEvents(page), expected);
    EXPECT_EQ(servers[0].connections, 1);
}

TEST_F(ViewerPhpTest, ARemoteCalendarThatNeverAnswersDoesNotHoldUpThePage)
{
    testsupport::ScriptedHttpServer silent;
    silent.fallback.silent = true;
    write(QStringLiteral("calendars/local.ics"), vevents(vevent("DTSTART:20250114T150000Z\nSUMMARY:local\n"), ""));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    choices.remoteCalendars = {silent.url(QStringLiteral("/slow.ics"))};
    configure(choices);
    const QString page = render(QStringLiteral("view=week&date=20250115"), 30000);
    EXPECT_EQ(silent.connections, 1);
    const QList<ShownEvent> expected = {{"local", "2025-01-14", "15:00", "local"}};
    EXPECT_EQ(ShownEvents(page), expected);
}

// Repetition rules of common calendars, each compared over a whole year with the days the rule names.
TEST_F(ViewerPhpTest, RepetitionRulesShowEveryDayOfTheirRuleOverAYear)
{
    struct RuleCase
    {
        const char* start;
        const char* rule;
        std::function<bool(const QDate&)> names;
    };
    const auto lastOfWeekDayInMonth = [](const QDate& d, int weekDay) {
        return d.dayOfWeek() == weekDay && d.addDays(7).month() != d.month();
    };
    const QList<RuleCase> cases = {
        {"19900314", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=14", [](const QDate& d) { return d == QDate(2025, 3, 14); }},
        {"20240101", "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", [](const QDate& d) { return d.dayOfWeek() <= 5; }},
        {"20240105", "FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1", [&](const QDate& d) { return lastOfWeekDayInMonth(d, 5); }},
        {"20240101", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1",
         [](const QDate& d) {
             QDate first(d.year(), d.month(), 1);
             while (first.dayOfWeek() > 5)
                 first = first.addDays(1);
             return d == first;
         }},
        {"20201126", "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", [](const QDate& d) { return d == QDate(2025, 11, 27); }},
        {"20200313", "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13",
         [](const QDate& d) { return d.day() == 13 && d.dayOfWeek() == 5; }},
        {"20240101", "FREQ=DAILY;BYMONTH=1,7", [](const QDate& d) { return d.month() == 1 || d.month() == 7; }},
        {"20240229", "FREQ=YEARLY;BYMONTH=2,8;BYMONTHDAY=-1",
         [](const QDate& d) { return (d.month() == 2 || d.month() == 8) && d.addDays(1).month() != d.month(); }},
        {"20241207", "FREQ=WEEKLY;BYDAY=SA;BYMONTH=12",
         [](const QDate& d) { return d.month() == 12 && d.dayOfWeek() == 6; }},
        {"20240131", "FREQ=MONTHLY;BYMONTHDAY=31", [](const QDate& d) { return d.day() == 31; }},
        {"20240101", "FREQ=YEARLY;BYDAY=20MO", [](const QDate& d) { return d == QDate(2025, 5, 19); }},
        {"20240104", "FREQ=MONTHLY;INTERVAL=2;BYDAY=1TH,-1TU",
         [&](const QDate& d) {
             return d.month() % 2 == 1 && ((d.dayOfWeek() == 4 && d.day() <= 7) || lastOfWeekDayInMonth(d, 2));
         }},
        {"20240101", "FREQ=YEARLY;BYMONTH=6;BYDAY=MO,FR;BYSETPOS=2,-2",
         [](const QDate& d) { return d == QDate(2025, 6, 6) || d == QDate(2025, 6, 27); }},
    };
    QByteArray events;
    for (const RuleCase& c : cases) {
        events +=
            vevent(QByteArray("DTSTART;VALUE=DATE:") + c.start + "\nRRULE:" + c.rule + "\nSUMMARY:" + c.rule + "\n");
    }
    write(QStringLiteral("calendars/rules.ics"), vevents(events));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("America/Los_Angeles");
    configure(choices);
    const QList<ShownEvent> shown = ShownEvents(render(QStringLiteral("view=year&date=20250601")));
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.rule);
        QStringList expected;
        for (QDate d(2025, 1, 1); d.year() == 2025; d = d.addDays(1)) {
            if (c.names(d))
                expected << d.toString(u"yyyy-MM-dd");
        }
        QStringList days;
        for (const ShownEvent& e : shown) {
            if (e.summary == QLatin1String(c.rule))
                days << e.date;
        }
        EXPECT_EQ(days, expected);
    }
}

// Forty events repeating on every day of each month from the year 1, counted to 99,999,999: each stops early,
// the page says that some repetitions were left out and still shows the events beside them, forty daily ones
// from the year 1 among them.
TEST_F(ViewerPhpTest, RulesWalkingMillenniaStopAtThePagesBudget)
{
    QByteArray events = vevent("DTSTART:20250114T100000Z\nSUMMARY:plain\n");
    for (int i = 0; i < 40; ++i) {
        events += vevent("UID:m" + QByteArray::number(i) +
                         "\nDTSTART:00010105T100000Z\n"
                         "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;COUNT=99999999\nSUMMARY:every day\n");
        events += vevent("UID:d" + QByteArray::number(i) +
                         "\nDTSTART:00010105T110000Z\nRRULE:FREQ=DAILY;COUNT=99999999\nSUMMARY:daily\n");
    }
    write(QStringLiteral("calendars/work.ics"), vevents(events));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    for (const char* view : {"day", "week", "month", "year"}) {
        SCOPED_TRACE(view);
        QElapsedTimer clock;
        clock.start();
        const QString page = render(QStringLiteral("view=%1&date=20250114").arg(QLatin1String(view)), 120000);
        EXPECT_LT(clock.elapsed(), 20000);
        EXPECT_TRUE(
            page.contains(QStringLiteral("<p class=\"left-out\" role=\"status\">Some repetitions were left out")))
            << page.left(2000).toStdString();
        const QList<ShownEvent> shown = ShownEvents(page);
        const qint64 days = DaysShown(page).size();
        if (QLatin1String(view) == QLatin1String("day")) {
            EXPECT_TRUE(
                std::any_of(shown.begin(), shown.end(), [](const ShownEvent& e) { return e.summary == "plain"; }));
            EXPECT_EQ(
                std::count_if(shown.begin(), shown.end(), [](const ShownEvent& e) { return e.summary == "daily"; }),
                40);
        } else {
            // At least forty events a day: each day lists its first ones and counts the others.
            EXPECT_EQ(shown.size(), kDayEntries * days);
            EXPECT_GE(MoreOnTheDays(page), (40 - kDayEntries) * days);
        }
    }
}

// A year of 600 endless daily events, and more than the budget lets a page show, under PHP's usual memory limit.
TEST_F(ViewerPhpTest, AYearOfManyDailyEventsFitsInPhpsUsualMemoryLimit)
{
    for (const int count : {600, 1500}) {
        SCOPED_TRACE(count);
        QByteArray events;
        for (int i = 0; i < count; ++i) {
            const QByteArray minute = QByteArray::number(i % 60).rightJustified(2, '0');
            events += vevent("UID:e" + QByteArray::number(i) + "\nDTSTART:20200101T10" + minute +
                             "00Z\nDURATION:PT30M\nRRULE:FREQ=DAILY\nSUMMARY:daily " + QByteArray::number(i) + "\n");
        }
        write(QStringLiteral("calendars/many.ics"), vevents(events));
        orrimo::ViewerChoices choices;
        choices.timezone = QStringLiteral("Europe/Paris");
        configure(choices);
        const QString page = render(QStringLiteral("view=year&date=20250601"), 300000,
                                    {QStringLiteral("-d"), QStringLiteral("memory_limit=128M")});
        // Each day lists its first entries and says how many more it has.
        EXPECT_EQ(page.count(QStringLiteral("<div class=\"event ")), kDayEntries * 365);
        if (count == 600) {
            EXPECT_EQ(page.count(QStringLiteral(" and 588 more</li>")), 365);
            EXPECT_FALSE(page.contains(QStringLiteral("Some repetitions were left out")));
        } else {
            EXPECT_TRUE(page.contains(QStringLiteral("Some repetitions were left out")));
        }
        EXPECT_TRUE(page.endsWith(QStringLiteral("</body></html>\n")));
    }
}

// A rule whose dates lie decades apart walks through the empty periods after the window only until the window
// ends: it shows its date, or none, and the page leaves nothing out.
TEST_F(ViewerPhpTest, SparseRulesStopAtTheEndOfTheWindowWithoutANotice)
{
    write(QStringLiteral("calendars/sparse.ics"),
          vevents(vevent("DTSTART:20160229T100000Z\nRRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO\n"
                         "SUMMARY:leap Monday\n")));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    const QList<std::pair<QString, QList<ShownEvent>>> cases = {
        {QStringLiteral("view=week&date=20160229"), {{"Work", "2016-02-29", "10:00", "leap Monday"}}},
        {QStringLiteral("view=year&date=20300101"), {}},
        {QStringLiteral("view=month&date=20440201"), {{"Work", "2044-02-29", "10:00", "leap Monday"}}},
    };
    for (const auto& [query, expected] : cases) {
        SCOPED_TRACE(query.toStdString());
        const QString page = render(query);
        EXPECT_EQ(ShownEvents(page), expected);
        EXPECT_FALSE(page.contains(QStringLiteral("class=\"left-out\""))) << Excerpt(page);
    }
}

// Generated calendars: event `i` on day i % 365 of 2025 at 10:00 UTC.
QDate DayOfEvent(int i)
{
    return QDate(2025, 1, 1).addDays(i % 365);
}

// An event as a web calendar service exports it, with the properties the page does not show.
QByteArray ExportedEvent(int i)
{
    const QByteArray n = QByteArray::number(i);
    const QByteArray day = DayOfEvent(i).toString(u"yyyyMMdd").toLatin1();
    return "BEGIN:VEVENT\r\nDTSTART:" + day + "T100000Z\r\nDTEND:" + day +
           "T110000Z\r\nDTSTAMP:20250101T000000Z\r\nUID:" + n +
           "abcdef0123456789@example.com\r\nCREATED:20240101T000000Z\r\n"
           "DESCRIPTION:Agenda of meeting " +
           n +
           ": the points raised last time\\, and the plans for the next\r\n one\r\n"
           "LAST-MODIFIED:20240102T000000Z\r\n"
           "LOCATION:Room " +
           n + "\r\nSEQUENCE:0\r\nSTATUS:CONFIRMED\r\nSUMMARY:Meeting " + n +
           "\r\nTRANSP:OPAQUE\r\n"
           "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;CN=someone@example.com;X-NUM-GUESTS=0:"
           "mailto:someone@example.com\r\nEND:VEVENT\r\n";
}

QByteArray SmallEvent(int i)
{
    return "BEGIN:VEVENT\nDTSTART:" + DayOfEvent(i).toString(u"yyyyMMdd").toLatin1() + "T100000Z\nSUMMARY:e" +
           QByteArray::number(i) + "\nEND:VEVENT\n";
}

// A calendar of events 0, 1, ... made by `event`, `count` of them, or as many as `bytes` holds; the number made
// is stored in `made`.
QByteArray GeneratedCalendar(const std::function<QByteArray(int)>& event, int count, qsizetype bytes, int* made,
                             const QByteArray& name = "Large")
{
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nX-WR-CALNAME:" + name + "\n";
    const QByteArray end = "END:VCALENDAR\n";
    int i = 0;
    for (; i < count; ++i) {
        const QByteArray next = event(i);
        if (text.size() + next.size() + end.size() > bytes)
            break;
        text += next;
    }
    *made = i;
    return text + end;
}

// How many of `count` generated events fall on `day`.
int GeneratedEventsOn(int count, const QDate& day)
{
    if (day.year() != 2025)
        return 0;
    const int index = int(QDate(2025, 1, 1).daysTo(day));
    return count / 365 + (index < count % 365 ? 1 : 0);
}

// Calendars as large as people publish, up to the page's own read limit of 8 MB: each shows in every view under
// PHP's usual memory limit, whole. The peak of each page is measured.
TEST_F(ViewerPhpTest, LargeCalendarsShowInEveryViewWithinPhpsUsualMemoryLimit)
{
    struct LargeCase
    {
        const char* name;
        std::function<QByteArray(int* made)> make;
        std::function<int(int made, const QDate&)> eventsOn;
    };
    const auto spread = [](int made, const QDate& day) { return GeneratedEventsOn(made, day); };
    const QList<LargeCase> cases = {
        {"an export of 15,000 events with descriptions and attendees",
         [](int* made) { return GeneratedCalendar(ExportedEvent, 15000, 1 << 30, made); }, spread},
        {"70,000 small events", [](int* made) { return GeneratedCalendar(SmallEvent, 70000, 1 << 30, made); }, spread},
        {"small events up to the read limit",
         [](int* made) { return GeneratedCalendar(SmallEvent, 1 << 30, 8 * kMiB - 1024, made); }, spread},
        {"one daily event with 100,000 EXDATE values: every day but Sundays",
         [](int* made) {
             QByteArray lines = "UID:sundays\nDTSTART:20000101T100000Z\nRRULE:FREQ=DAILY\nSUMMARY:Sundays\n";
             int excluded = 0;
             for (QDate d(2000, 1, 1); excluded < 100000; d = d.addDays(1)) {
                 if (d.dayOfWeek() != 7) {
                     lines += "EXDATE:" + d.toString(u"yyyyMMdd").toLatin1() + "T100000Z\n";
                     ++excluded;
                 }
             }
             *made = 1;
             return vevents(vevent(lines), "X-WR-CALNAME:Large\n");
         },
         [](int, const QDate& day) { return day.dayOfWeek() == 7 ? 1 : 0; }},
    };
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    for (const LargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        int made = 0;
        const QByteArray text = c.make(&made);
        std::cout << c.name << ": " << text.size() << " bytes\n";
        write(QStringLiteral("calendars/large.ics"), text);
        for (const QString& view : kViews) {
            SCOPED_TRACE(view.toStdString());
            qint64 peak = 0;
            const QString page = render(QStringLiteral("view=%1&date=20250119").arg(view), 120000,
                                        {QStringLiteral("-d"), QStringLiteral("memory_limit=128M")}, &peak);
            // A day lists its first entries, then says how many more it has.
            const int limit = view == QLatin1String("day") ? kDayViewEntries : kDayEntries;
            int expected = 0;
            int notListed = 0;
            for (const QDate& day : DaysShown(page)) {
                const int on = c.eventsOn(made, day);
                expected += std::min(on, limit);
                notListed += std::max(0, on - limit);
            }
            EXPECT_GT(expected, 0);
            EXPECT_EQ(page.count(QStringLiteral("<div class=\"event ")), expected);
            EXPECT_EQ(MoreOnTheDays(page), notListed);
            EXPECT_EQ(page.contains(QStringLiteral("class=\"left-out\"")), notListed > 0) << Excerpt(page);
            EXPECT_TRUE(page.endsWith(QStringLiteral("</body></html>\n")));
            EXPECT_GT(peak, 0);
            EXPECT_LT(peak, 128 * kMiB);
            std::cout << c.name << ", " << view.toStdString() << " view: peak " << peak / kMiB << " MiB\n";
        }
    }
}

// Calendars the page cannot read within its memory are named on the page; the calendars before and after them
// still show, whole (the days' entries listed or counted). (A smaller memory limit than the usual one, with calendars
// of 3 MB, keeps the test short.)
TEST_F(ViewerPhpTest, CalendarsThePageLacksTheMemoryForAreNamedAndTheOthersStillShow)
{
    write(QStringLiteral("calendars/a.ics"),
          vevents(vevent("DTSTART:20250115T080000Z\nSUMMARY:first\n"), "X-WR-CALNAME:First\n"));
    write(QStringLiteral("calendars/z.ics"),
          vevents(vevent("DTSTART:20250115T090000Z\nSUMMARY:last\n"), "X-WR-CALNAME:Last\n"));
    int made = 0;
    for (int k = 1; k <= 4; ++k) {
        write(QStringLiteral("calendars/big%1.ics").arg(k),
              GeneratedCalendar(SmallEvent, 1 << 30, 3 * kMiB, &made, "Big " + QByteArray::number(k)));
    }
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    qint64 peak = 0;
    const QString page = render(QStringLiteral("view=year&date=20250115"), 120000,
                                {QStringLiteral("-d"), QStringLiteral("memory_limit=48M")}, &peak);
    std::cout << "four calendars of 3 MB, year view: peak " << peak / kMiB << " MiB\n";
    EXPECT_LT(peak, 48 * kMiB);
    EXPECT_TRUE(page.endsWith(QStringLiteral("</body></html>\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("data-calendar=\"First\" data-date=\"2025-01-15\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("data-calendar=\"Last\" data-date=\"2025-01-15\"")));
    int named = 0;
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        const qsizetype shown = page.count(QStringLiteral("data-calendar=\"Big %1\" data-date=").arg(k));
        // A calendar refused before its name is read is named by its file.
        const bool isNamed =
            page.contains(QStringLiteral("The calendar “Big %1” is not shown: the page lacks the memory to read "
                                         "it.</p>")
                              .arg(k)) ||
            page.contains(QStringLiteral("The calendar “big%1” is not shown: the page lacks the memory to read "
                                         "it.</p>")
                              .arg(k));
        EXPECT_NE(LegendCalendars(page).contains(QStringLiteral("Big %1").arg(k)), isNamed);
        if (isNamed)
            EXPECT_EQ(shown, 0);
        named += isNamed ? 1 : 0;
    }
    EXPECT_GT(named, 0);
    EXPECT_LT(named, 4);
    // The calendars read show whole: each day lists its first entries and counts the others.
    EXPECT_EQ(page.count(QStringLiteral("<div class=\"event ")) + MoreOnTheDays(page), 2 + (4 - named) * made);
}

// Calendars longer than the page's read limit, published or remote (with a length, chunked, or never ending),
// show what their first 8 MB hold, and the page names each as cut; the others still show.
TEST_F(ViewerPhpTest, CalendarsOverTheReadLimitAreCutAndNamed)
{
    const QByteArray padding = vevent("DTSTART:20200101T080000Z\nSUMMARY:padding\nDESCRIPTION:" + QByteArray(70, 'x') +
                                      "\n " + QByteArray(70, 'x') + "\n " + QByteArray(70, 'x') + "\n");
    const auto head = [](const QByteArray& name) {
        return "BEGIN:VCALENDAR\nVERSION:2.0\nX-WR-CALNAME:" + name + "\n" +
               vevent("DTSTART:20250115T080000Z\nSUMMARY:early in the file\n");
    };
    const auto longCalendar = [&](const QByteArray& name) {
        QByteArray text = head(name);
        while (text.size() < 10 * kMiB)
            text += padding;
        return text + vevent("DTSTART:20250115T090000Z\nSUMMARY:late in the file\n") + "END:VCALENDAR\n";
    };
    write(QStringLiteral("calendars/long.ics"), longCalendar("Long"));
    write(QStringLiteral("calendars/other.ics"),
          vevents(vevent("DTSTART:20250115T100000Z\nSUMMARY:other\n"), "X-WR-CALNAME:Other\n"));

    testsupport::ScriptedHttpServer withLength;
    withLength.fallback = testsupport::HttpReply::response(200, longCalendar("With length"));
    testsupport::ScriptedHttpServer chunked;
    QByteArray chunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray body = longCalendar("Chunked");
    for (qsizetype at = 0; at < body.size(); at += 65536) {
        const QByteArray chunk = body.mid(at, 65536);
        chunks += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    chunked.fallback = testsupport::HttpReply::raw(chunks + "0\r\n\r\n");
    testsupport::ScriptedHttpServer endless;
    endless.fallback = testsupport::HttpReply::raw("HTTP/1.0 200 OK\r\n\r\n" + head("Never ending"));
    endless.fallback.endless = true;
    endless.fallback.endlessBlock = padding.repeated(200);

    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    choices.remoteCalendars = {withLength.url(QStringLiteral("/a.ics")), chunked.url(QStringLiteral("/b.ics")),
                               endless.url(QStringLiteral("/c.ics"))};
    configure(choices);
    const QString page = render(QStringLiteral("view=day&date=20250115"), 60000);
    QList<ShownEvent> expected = {{"Other", "2025-01-15", "10:00", "other"}};
    const QStringList cut = {QStringLiteral("Long"), QStringLiteral("With length"), QStringLiteral("Chunked"),
                             QStringLiteral("Never ending")};
    for (const QString& name : cut) {
        SCOPED_TRACE(name.toStdString());
        expected.append({name, "2025-01-15", "08:00", "early in the file"});
        EXPECT_TRUE(page.contains(QStringLiteral("<p class=\"left-out\" role=\"status\" data-calendar=\"%1\">The "
                                                 "calendar “%1” is larger than 8 MB: only the events of its first "
                                                 "8 MB are shown.</p>")
                                      .arg(name)))
            << Excerpt(page);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ShownEvents(page), expected);
    EXPECT_FALSE(page.contains(QStringLiteral("“Other”")));
}

// Rules whose periods never give a date walk no further than the window's end; the two of them that walk from
// the year 2000 (COUNT) stop at the bound of the dates before the window and are named on the page. They leave
// the page's budget to the other events, and the zone a file defines is computed whatever they took.
TEST_F(ViewerPhpTest, RulesThatNeverRepeatLeaveTheBudgetToTheOthers)
{
    const QByteArray everyDayToThe28th = "BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12,13,"
                                         "14,15,16,17,18,19,20,21,22,23,24,25,26,27,28";
    const QList<QByteArray> barren = {
        "FREQ=YEARLY;BYSETPOS=366;" + everyDayToThe28th,
        "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=30",
        "FREQ=DAILY;BYMONTH=4;BYMONTHDAY=31",
        "FREQ=MONTHLY;BYDAY=MO;BYMONTHDAY=1,2,3,4,5,6,7;BYSETPOS=2",
        "FREQ=YEARLY;BYMONTH=6;BYDAY=SA;BYSETPOS=-6",
    };
    QByteArray rules;
    for (qsizetype i = 0; i < barren.size(); ++i) {
        rules += vevent("DTSTART:20250101T120000Z\nRRULE:" + barren[i] + "\nSUMMARY:never " +
                        QByteArray::number(i + 1) + "\n");
    }
    rules += vevent("DTSTART:20000101T120000Z\nRRULE:FREQ=YEARLY;COUNT=3;BYSETPOS=366;" + everyDayToThe28th +
                    "\nSUMMARY:counted yearly\n");
    rules += vevent("DTSTART:20000101T120000Z\nRRULE:FREQ=DAILY;COUNT=3;BYMONTH=4;BYMONTHDAY=31\n"
                    "SUMMARY:counted daily\n");
    write(QStringLiteral("calendars/a-rules.ics"), vevents(rules, "X-WR-CALNAME:Rules\n"));
    write(QStringLiteral("calendars/b-plain.ics"),
          vevents(kCustomEastern + vevent("DTSTART:20250101T070000Z\nRRULE:FREQ=DAILY\nSUMMARY:daily\n") +
                      vevent("DTSTART;TZID=\"Custom Eastern\":20250318T093000\nSUMMARY:own zone\n"),
                  "X-WR-CALNAME:Plain\n"));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("Europe/Paris");
    configure(choices);
    const QString page = render(QStringLiteral("view=week&date=20250318"), 60000);
    QList<ShownEvent> expected = {{"Plain", "2025-03-18", "14:30", "own zone"}};
    for (int day = 17; day <= 23; ++day)
        expected.append({"Plain", QStringLiteral("2025-03-%1").arg(day), "08:00", "daily"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ShownEvents(page), expected);
    EXPECT_TRUE(page.contains(QStringLiteral("<p class=\"left-out\" role=\"status\">Some repetitions were left out: "
                                             "a repetition rule computes at most 5,000 dates before the days shown. "
                                             "Repetition rules stopped early: “counted yearly” (Rules), “counted daily” "
                                             "(Rules).</p>")))
        << Excerpt(page);
}

// Every zone the Setup tab offers is a zone the page shows in: the names the database has dropped as the zone
// they stood for; and every Windows name of the table is a zone PHP knows.
TEST_F(ViewerPhpTest, EveryOfferedZoneAndEveryWindowsZoneNameIsAZoneOfThePage)
{
    const QMap<QString, QString> retired = {
        {"SystemV/AST4", "America/Puerto_Rico"},    {"SystemV/AST4ADT", "America/Halifax"},
        {"SystemV/CST6", "America/Regina"},         {"SystemV/CST6CDT", "America/Chicago"},
        {"SystemV/EST5", "America/Panama"},         {"SystemV/EST5EDT", "America/New_York"},
        {"SystemV/HST10", "Pacific/Honolulu"},      {"SystemV/MST7", "America/Phoenix"},
        {"SystemV/MST7MDT", "America/Denver"},      {"SystemV/PST8", "Pacific/Pitcairn"},
        {"SystemV/PST8PDT", "America/Los_Angeles"}, {"SystemV/YST9", "Pacific/Gambier"},
        {"SystemV/YST9YDT", "America/Anchorage"},   {"Canada/East-Saskatchewan", "America/Regina"},
        {"Asia/Riyadh87", "Asia/Riyadh"},           {"Asia/Riyadh88", "Asia/Riyadh"},
        {"Asia/Riyadh89", "Asia/Riyadh"},           {"Mideast/Riyadh87", "Asia/Riyadh"},
        {"Mideast/Riyadh88", "Asia/Riyadh"},        {"Mideast/Riyadh89", "Asia/Riyadh"}};
    const QStringList offered = orrimo::timeZoneItems().mid(1);
    ASSERT_EQ(offered.size(), 488);
    write(QStringLiteral("zones.txt"), offered.join(u'\n').toUtf8());
    const ProgramRun run = RunProgram(
        Program(QStringLiteral("php")),
        PhpOptions() + QStringList{QStringLiteral("-r"),
                                   QStringLiteral("chdir($argv[1] . '/lib'); require 'zone_names.php'; "
                                                  "require 'settings.php'; "
                                                  "foreach (file($argv[1] . '/zones.txt', FILE_IGNORE_NEW_LINES) as $n)"
                                                  " echo viewer_time_zone($n)->getName(), \"\\n\"; "
                                                  "foreach (require 'windows_zones.php' as $w => $z)"
                                                  " if (!in_array(zone_by_name($w)?->getName(), [$w, $z], true))"
                                                  " echo 'unknown ', $w;"),
                                   folder()},
        30000);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    const QStringList zones = QString::fromUtf8(run.out).split(u'\n');
    ASSERT_EQ(zones.size(), offered.size() + 1) << run.out.toStdString();
    EXPECT_EQ(zones.last(), QString());
    int mapped = 0;
    for (qsizetype i = 0; i < offered.size(); ++i) {
        SCOPED_TRACE(offered[i].toStdString());
        EXPECT_EQ(zones[i], retired.value(offered[i], offered[i]));
        mapped += retired.contains(offered[i]) ? 1 : 0;
    }
    EXPECT_EQ(mapped, retired.size());
}

// Served by PHP's web server, the page says what it is and forbids scripts; the style sheet it names is served;
// the settings file shows nothing of itself.
TEST_F(ViewerPhpTest, IsServedAsUtf8HtmlUnderARestrictiveContentSecurityPolicy)
{
    PhpServer server;
    ASSERT_TRUE(server.start(folder(), QProcessEnvironment::systemEnvironment())) << server.output().toStdString();
    QNetworkAccessManager network;
    const auto get = [&](const QString& path, QByteArray* body) {
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(server.url(path))));
        EXPECT_TRUE(testsupport::waitUntil([&] { return reply->isFinished(); }, 30000)) << path.toStdString();
        *body = reply->readAll();
        reply->deleteLater();
        return reply;
    };
    QByteArray body;
    QNetworkReply* page = get(QStringLiteral("index.php?view=month&date=20250115"), &body);
    EXPECT_EQ(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(page->rawHeader("Content-Type"), "text/html; charset=UTF-8");
    const QByteArray policy = page->rawHeader("Content-Security-Policy");
    EXPECT_TRUE(policy.contains("default-src 'none'")) << policy.toStdString();
    EXPECT_FALSE(policy.contains("script-src")) << policy.toStdString();
    EXPECT_TRUE(body.contains("<link rel=\"stylesheet\" href=\"viewer.css\"/>"));
    EXPECT_EQ(PhpProblemsIn(QString::fromUtf8(body)), QStringList());

    QNetworkReply* style = get(QStringLiteral("viewer.css"), &body);
    EXPECT_EQ(style->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(style->rawHeader("Content-Type").startsWith("text/css"));
    EXPECT_TRUE(body.contains(".event"));

    QNetworkReply* config = get(QStringLiteral("config.inc.php"), &body);
    EXPECT_EQ(config->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(body.isEmpty()) << body.toStdString();
}

} // namespace
