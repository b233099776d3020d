// The calendar viewer's page at its limits, run by php-cli under PHP's usual memory limit: what a view prints is
// bounded (entries a day, cut titles and names, the page's size), remote calendars are fetched at once and every
// one left out is named with why, and a page whose work outlasts its time shows what it computed and names the
// rest. The calendars are made by the tests.
#include "support/scripted_http_server.h"
#include "viewer_php_fixture.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <deque>
#include <functional>
#include <iostream>

using namespace viewertest;

namespace {

constexpr qsizetype kPageBytes = 2 * 1024 * 1024;

QString Thousands(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

// Events of the whole shown week (13 to 19 January 2025) and a name of 2,000 characters: each of
// the week's days holds 6,000 events (some 790 KB).
QByteArray WeekOfManyAllDayEvents()
{
    QByteArray text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nX-WR-CALNAME:" + QByteArray(2000, 'N') + "\r\n";
    for (int i = 0; i < 6000; ++i) {
        text += "BEGIN:VEVENT\r\nUID:week-" + QByteArray::number(i) +
                "@example.com\r\nDTSTART;VALUE=DATE:20250113\r\nDTEND;VALUE=DATE:20250120\r\nSUMMARY:All week " +
                QByteArray::number(i) + "\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// All-day events of two years (2024 and 2025), each with a title of 110 characters, up to the read limit.
QByteArray LongAllDayEvents(int* made)
{
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nX-WR-CALNAME:Long events\n";
    int i = 0;
    for (;; ++i) {
        const QByteArray event = "BEGIN:VEVENT\nUID:long-" + QByteArray::number(i) +
                                 "\nDTSTART;VALUE=DATE:20240101\nDTEND;VALUE=DATE:20260101\nSUMMARY:" +
                                 QByteArray("Long title ").repeated(10) + QByteArray::number(i).rightJustified(6, '0') +
                                 "\nEND:VEVENT\n";
        if (text.size() + event.size() + 14 > 8 * kMiB)
            break;
        text += event;
    }
    *made = i;
    return text + "END:VCALENDAR\n";
}

// The calendars of all-day events, which used to end the week view in a fatal error after "<main>" and
// make the month view print a gigabyte: in every view each day lists its first entries and says how many more
// it has, names and titles are cut, the notice counts what is not listed, and the page ends within PHP's usual
// memory limit and under its stated size.
TEST_F(ViewerPhpTest, ManyAllDayEventsWithALongCalendarNameShowWithinTheMemoryLimitAndThePageSize)
{
    struct BoundsCase
    {
        const char* name;
        QByteArray text;
        int events;                           // on each day they touch
        std::function<bool(const QDate&)> on; // the days an event is listed on, in a view other than the year
        QDate firstInYear;                    // the day the year view lists them under
        QString calendar;                     // as the page names it
        QString title;                        // of the first event, as the page shows it
    };
    int made = 0;
    const QByteArray longEvents = LongAllDayEvents(&made);
    const QList<BoundsCase> cases = {
        {"6,000 all-day events through the week, named with 2,000 characters", WeekOfManyAllDayEvents(), 6000,
         [](const QDate& d) { return d >= QDate(2025, 1, 13) && d <= QDate(2025, 1, 19); }, QDate(2025, 1, 13),
         QString(60, u'N') + QStringLiteral("…"), QStringLiteral("All week 0")},
        {"long all-day events with long titles up to the read limit (8 MB)", longEvents, made,
         [](const QDate& d) { return d.year() <= 2025; }, QDate(2025, 1, 1), QStringLiteral("Long events"),
         QStringLiteral("Long title ").repeated(10).left(100) + QStringLiteral("…")},
    };
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    choices.weekStartDay = QStringLiteral("Monday");
    configure(choices);
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::cout << c.name << ": " << c.text.size() << " bytes\n";
        ASSERT_GE(c.events, 6000);
        write(QStringLiteral("calendars/large.ics"), c.text);
        for (const QString& view : kViews) {
            SCOPED_TRACE(view.toStdString());
            qint64 peak = 0;
            QElapsedTimer clock;
            clock.start();
            const QString page = render(QStringLiteral("view=%1&date=20250115").arg(view), 120000, kMemoryLimit, &peak);
            std::cout << c.name << ", " << view.toStdString() << " view: peak " << peak / kMiB << " MiB, "
                      << m_pageBytes << " bytes, " << clock.elapsed() << " ms\n";
            EXPECT_TRUE(page.endsWith(QStringLiteral("</body></html>\n"))) << Excerpt(page);
            EXPECT_GT(peak, 0);
            EXPECT_LT(peak, 128 * kMiB);
            EXPECT_LT(m_pageBytes, kPageBytes);

            const int limit = view == QLatin1String("day") ? kDayViewEntries : kDayEntries;
            int listed = 0;
            int more = 0;
            for (const QDate& day : DaysShown(page)) {
                const bool on = view == QLatin1String("year") ? day == c.firstInYear : c.on(day);
                listed += on ? std::min(c.events, limit) : 0;
                more += on ? c.events - std::min(c.events, limit) : 0;
            }
            const QList<ShownEvent> shown = ShownEvents(page);
            ASSERT_EQ(shown.size(), listed);
            EXPECT_EQ(MoreOnTheDays(page), more);
            EXPECT_TRUE(
                std::all_of(shown.begin(), shown.end(), [&](const ShownEvent& e) { return e.calendar == c.calendar; }));
            EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const ShownEvent& e) {
                return e.summary == c.title;
            })) << shown.first();
            EXPECT_EQ(LegendCalendars(page), QStringList{c.calendar});
            EXPECT_EQ(Notices(page),
                      QStringList{Thousands(more) +
                                  QStringLiteral(" entries are not listed: a day lists at most 12 (in the day view "
                                                 "100), then says how many more it has.")});
        }
    }
}

// Entries of the largest kind (titles and a calendar name of characters that the page writes as references) on
// every day of a year: the page lists them until its bytes for entries are spent, counts the others under their
// days and in its notice, and stays under its stated size.
TEST_F(ViewerPhpTest, EntriesOfTheLargestKindStopAtThePagesBytesAndAreCounted)
{
    QByteArray events;
    for (int i = 0; i < 15; ++i) {
        events += vevent("UID:q" + QByteArray::number(i) + "\nDTSTART:20250101T1000" +
                         QByteArray::number(i).rightJustified(2, '0') +
                         "Z\nRRULE:FREQ=DAILY\nSUMMARY:" + QByteArray(300, '"') + "\n");
    }
    write(QStringLiteral("calendars/quotes.ics"), vevents(events, "X-WR-CALNAME:" + QByteArray(300, '&') + "\n"));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    for (const QString& view : kViews) {
        SCOPED_TRACE(view.toStdString());
        qint64 peak = 0;
        const QString page = render(QStringLiteral("view=%1&date=20250615").arg(view), 120000, kMemoryLimit, &peak);
        std::cout << "entries of the largest kind, " << view.toStdString() << " view: " << m_pageBytes << " bytes\n";
        EXPECT_TRUE(page.endsWith(QStringLiteral("</body></html>\n")));
        EXPECT_LT(peak, 128 * kMiB);
        EXPECT_LT(m_pageBytes, kPageBytes);
        const QList<ShownEvent> shown = ShownEvents(page);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first().calendar, QString(60, u'&') + QStringLiteral("…"));
        EXPECT_EQ(shown.first().summary, QString(100, u'"') + QStringLiteral("…"));
        const qsizetype days = view == QLatin1String("year") ? 365 : DaysShown(page).size();
        EXPECT_EQ(shown.size() + MoreOnTheDays(page), 15 * days);
        if (view == QLatin1String("year")) {
            EXPECT_TRUE(Notices(page).first().endsWith(QStringLiteral(", and a page at most 1536 KB of them.")))
                << Notices(page).join(u'\n').toStdString();
        }
    }
}

// Nine remote calendars whose first servers hang, trickle, never end their reply or fail, and whose last is
// healthy: they are fetched at once, so the healthy one shows, and every one left out is named with why (by its
// own name when what came of it holds one), no address shown; the page comes within the time of one fetch.
TEST_F(ViewerPhpTest, ASlowRemoteCalendarHoldsUpOnlyItselfAndEachOneLeftOutIsNamedWithWhy)
{
    const QByteArray ok = "HTTP/1.0 200 OK\r\nContent-Type: text/calendar\r\n\r\n";
    std::deque<testsupport::ScriptedHttpServer> servers(8);
    servers[0].fallback.silent = true;
    servers[1].fallback = testsupport::HttpReply::raw(ok + "BEGIN:VCALENDAR\nX-WR-CALNAME:Trickling\n");
    servers[1].fallback.trickleMs = 100;
    servers[2].fallback = testsupport::HttpReply::raw(
        "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nBEGIN:VCALENDAR\nX-WR-CALNAME:Unfinished\n",
        testsupport::HttpReply::End::KeepOpen);
    servers[3].fallback = testsupport::HttpReply::response(404, "missing");
    servers[4].fallback = testsupport::HttpReply::raw(ok + "<html><body>Sign in first</body></html>");
    servers[5].fallback = testsupport::HttpReply::response(302, "", {"Location: /again.ics"});
    servers[6].fallback = testsupport::HttpReply::raw(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n21\r\nBEGIN:VCALENDAR\nX-WR-CALNAME:Cut\n\r\n");
    servers[7].fallback = testsupport::HttpReply::response(
        200, vevents(vevent("DTSTART:20250114T150000Z\nSUMMARY:healthy\n"), "X-WR-CALNAME:Healthy\n"));
    // A port that nothing listens on: a server's own, once it is gone.
    quint16 closedPort = 0;
    {
        testsupport::ScriptedHttpServer gone;
        closedPort = quint16(gone.port());
    }
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    for (qsizetype i = 0; i < 7; ++i)
        choices.remoteCalendars << servers[std::size_t(i)].url(QStringLiteral("/calendar.ics"));
    choices.remoteCalendars << QStringLiteral("http://127.0.0.1:%1/refused.ics").arg(closedPort)
                            << servers[7].url(QStringLiteral("/team.ics"));
    configure(choices);

    QElapsedTimer clock;
    clock.start();
    const QString page = render(QStringLiteral("view=week&date=20250115"), 60000, kMemoryLimit);
    const qint64 elapsed = clock.elapsed();
    std::cout << "nine remote calendars: " << elapsed << " ms\n";
    // Fetched at once, each within its own 5 seconds: the page ends within its 15, however many hang.
    EXPECT_LT(elapsed, 15000);
    const QList<ShownEvent> expected = {{"Healthy", "2025-01-14", "15:00", "healthy"}};
    EXPECT_EQ(ShownEvents(page), expected);
    EXPECT_EQ(LegendCalendars(page), QStringList{QStringLiteral("Healthy")});
    const QStringList named = {
        "The calendar “Remote calendar 1” is not shown: it did not come within 5 seconds.",
        "The calendar “Trickling” is not shown: it did not come within 5 seconds.",
        "The calendar “Unfinished” is not shown: it did not come within 5 seconds.",
        "The calendar “Remote calendar 4” is not shown: its server answered with status 404.",
        "The calendar “Remote calendar 5” is not shown: its server sent something that is not a calendar.",
        "The calendar “Remote calendar 6” is not shown: its server sent the page elsewhere too many times, or to "
        "an address it does not read.",
        "The calendar “Cut” is not shown: its server sent an incomplete or unreadable reply.",
        "The calendar “Remote calendar 8” is not shown: its server could not be reached.",
    };
    EXPECT_EQ(Notices(page), named);
    EXPECT_FALSE(page.contains(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(page.contains(QStringLiteral("calendar.ics")));
    for (std::size_t i = 0; i < servers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(servers[i].connections, 1);
    }
    EXPECT_EQ(servers[5].connections, 4);
}

// A calendar of 8 MB as a remote server sends it, in pieces over about two seconds.
QByteArray PiecewiseCalendar(const QByteArray& name, int* made)
{
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nX-WR-CALNAME:" + name + "\n" +
                      vevent("DTSTART:20250115T100000Z\nSUMMARY:" + name + " in the week\n");
    int i = 0;
    for (; text.size() < 8 * kMiB - 200; ++i) {
        text += "BEGIN:VEVENT\nDTSTART:2020" + QDate(2020, 1, 1).addDays(i % 365).toString(u"MMdd").toLatin1() +
                "T100000Z\nSUMMARY:e" + QByteArray::number(i) + "\nEND:VEVENT\n";
    }
    *made = i;
    return text + "END:VCALENDAR\n";
}

// Nine remote calendars of 8 MB each, sent over about two seconds each: fetched at once into temporary files, so
// that the page holds one calendar text at a time, within PHP's usual memory limit. Each is shown, or named with
// why (the page's time).
TEST_F(ViewerPhpTest, NineRemoteCalendarsOfEightMegabytesAreFetchedAtOnceWithinTheMemoryLimit)
{
    std::deque<testsupport::ScriptedHttpServer> servers(9);
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    QStringList names;
    for (std::size_t k = 0; k < servers.size(); ++k) {
        int made = 0;
        const QByteArray name = "Remote " + QByteArray::number(int(k + 1));
        const QByteArray body = PiecewiseCalendar(name, &made);
        testsupport::HttpReply reply;
        reply.stepwise = true;
        reply.pieces << "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        for (qsizetype at = 0; at < body.size(); at += kMiB)
            reply.pieces << body.mid(at, kMiB);
        servers[k].fallback = reply;
        choices.remoteCalendars << servers[k].url(QStringLiteral("/big.ics"));
        names << QString::fromLatin1(name);
    }
    configure(choices);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        for (testsupport::ScriptedHttpServer& server : servers)
            server.release();
    });
    tick.start(250);
    qint64 peak = 0;
    QElapsedTimer clock;
    clock.start();
    const QString page = render(QStringLiteral("view=week&date=20250115"), 120000, kMemoryLimit, &peak);
    std::cout << "nine remote calendars of 8 MB: peak " << peak / kMiB << " MiB, " << clock.elapsed() << " ms\n";
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 128 * kMiB);
    EXPECT_TRUE(page.endsWith(QStringLiteral("</body></html>\n")));
    const QStringList legend = LegendCalendars(page);
    const QStringList notices = Notices(page);
    ASSERT_FALSE(legend.isEmpty());
    EXPECT_EQ(legend.first(), QStringLiteral("Remote 1"));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString notShown =
            QStringLiteral("The calendar “%1” is not shown: the page's 15 seconds ran out ").arg(name);
        const QString part =
            QStringLiteral("The calendar “%1” is shown in part: the page's 15 seconds ran out while it was read.")
                .arg(name);
        // Left out when the page's time ran out before it was read, or before its zones and changes were.
        const bool leftOut = notices.contains(notShown + QStringLiteral("before it was read.")) ||
                             notices.contains(notShown + QStringLiteral("while it was read."));
        EXPECT_TRUE(legend.contains(name) != leftOut) << notices.join(u'\n').toStdString();
        if (legend.contains(name) && !notices.contains(part)) {
            EXPECT_TRUE(page.contains(QStringLiteral("data-calendar=\"%1\" data-date=\"2025-01-15\"").arg(name)));
        }
    }
    for (std::size_t k = 0; k < servers.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(servers[k].connections, 1);
    }
}

// A page whose calendars take longer to read than its time (made shorter for the test) stops reading when the
// time runs out, shows what it read by then, names the calendars it read in part or not at all, and says that
// its time ran out.
TEST_F(ViewerPhpTest, APageWhoseWorkOutlastsItsTimeShowsWhatItComputedAndNamesTheRest)
{
    write(QStringLiteral("calendars/a.ics"),
          vevents(vevent("DTSTART:20250115T080000Z\nSUMMARY:first\n"), "X-WR-CALNAME:Small\n"));
    QStringList bigNames;
    int made = 0;
    const QByteArray big = PiecewiseCalendar("Big 00", &made);
    for (int k = 1; k <= 10; ++k) {
        const QByteArray name = "Big " + QByteArray::number(k).rightJustified(2, '0');
        write(QStringLiteral("calendars/b%1.ics").arg(k, 2, 10, QLatin1Char('0')),
              QByteArray(big).replace("Big 00", name));
        bigNames << QString::fromLatin1(name);
    }
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    m_environment.insert(QStringLiteral("VIEWER_PAGE_SECONDS"), QStringLiteral("2"));
    qint64 peak = 0;
    QElapsedTimer clock;
    clock.start();
    const QString page = render(QStringLiteral("view=week&date=20250115"), 120000, kMemoryLimit, &peak);
    const qint64 elapsed = clock.elapsed();
    std::cout << "ten calendars of 8 MB in 2 seconds: " << elapsed << " ms, peak " << peak / kMiB << " MiB\n";
    EXPECT_LT(elapsed, 15000);
    EXPECT_TRUE(page.endsWith(QStringLiteral("</body></html>\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("data-calendar=\"Small\" data-date=\"2025-01-15\"")));
    const QStringList notices = Notices(page);
    EXPECT_TRUE(notices.contains(QStringLiteral("The page's 2 seconds ran out: it shows what it computed by then.")))
        << notices.join(u'\n').toStdString();
    EXPECT_TRUE(notices.contains(
        QStringLiteral("The calendar “Big 10” is not shown: the page's 2 seconds ran out before it was read.")))
        << notices.join(u'\n').toStdString();
    // Each calendar is shown whole, shown in part, or named as not shown.
    const QStringList legend = LegendCalendars(page);
    EXPECT_EQ(legend.first(), QStringLiteral("Small"));
    for (const QString& name : bigNames) {
        SCOPED_TRACE(name.toStdString());
        const QString notShown =
            QStringLiteral("The calendar “%1” is not shown: the page's 2 seconds ran out ").arg(name);
        const bool notRead = notices.contains(notShown + QStringLiteral("before it was read.")) ||
                             notices.contains(notShown + QStringLiteral("while it was read."));
        EXPECT_NE(legend.contains(name), notRead);
    }
}

} // namespace
