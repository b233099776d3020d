// The calendar viewer's page at the limits of its work, run by php-cli under PHP's usual memory limit: its time
// bounds the whole page, the ordering and the printing of what it found included, and a notice of repetitions left
// out names the limit that stopped them. The page's clock is moved by the tests, never waited for.
#include "support/qt_printers.h"
#include "viewer_php_fixture.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

using namespace viewertest;

namespace {

// PHP run before the page: the page's clock moves on to the end of the time of `stage` when the page looks at it
// for the `look`-th time in that stage, and runs on from there.
QString ClockRunningOutAt(const QString& stage, int look)
{
    return QStringLiteral(
               "require_once $argv[1] . '/lib/page_time.php';"
               "$clock = &page_clock_source();"
               "$clock = static function (): float {"
               "    static $looks = 0;"
               "    static $moved = 0.0;"
               "    foreach (debug_backtrace() as $frame) {"
               "        if ($frame['function'] === 'page_time_spent' && ($frame['args'][0] ?? 'read') === '%1'"
               "            && ++$looks === %2) {"
               "            $moved = page_deadline('%1');"
               "        }"
               "    }"
               "    return max(microtime(true), $moved);"
               "};")
        .arg(stage)
        .arg(look);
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

} // namespace
