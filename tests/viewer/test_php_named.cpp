// What the calendar viewer's page could not show, it names, run by php-cli under PHP's usual memory limit (or a
// smaller one where a case needs it): a remote calendar whose body was cut short, the events whose repetition
// rules the page's budget of dates stopped, a calendar too large for the memory (by the name its first bytes
// give), and a calendar whose events the page's time kept it from computing. The calendars are made by the tests.
#include "support/qt_printers.h"
#include "support/scripted_http_server.h"
#include "viewer_php_fixture.h"

#include <deque>
#include <iostream>

using namespace viewertest;

namespace {

// A calendar named `name` with an event at 15:00 UTC on 14 January 2025 and one on 16 January.
QByteArray TwoEvents(const QByteArray& name)
{
    return vevents(vevent("DTSTART:20250114T150000Z\nSUMMARY:" + name + " first\n") +
                       vevent("DTSTART:20250116T150000Z\nSUMMARY:" + name + " second\n"),
                   "X-WR-CALNAME:" + name + "\n");
}

// Servers that end a calendar's body before its announced length, before its last chunk, or by a reset: each
// calendar is left out and named, though its first event came whole; a body that runs to the server's orderly
// close, and one of its announced length, show whole.
TEST_F(ViewerPhpTest, ARemoteCalendarWhoseBodyIsCutShortIsLeftOutAndNamed)
{
    using End = testsupport::HttpReply::End;
    struct CutCase
    {
        const char* name;
        QByteArray head; // status line and fields, up to the blank line
        bool chunked;
        qsizetype bytes; // of the body sent: all of it, or up to the second event's SUMMARY
        End end;
        bool whole;
    };
    const QByteArray withLength = "HTTP/1.1 200 OK\r\nContent-Type: text/calendar\r\nContent-Length: ";
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray toTheClose = "HTTP/1.0 200 OK\r\nContent-Type: text/calendar\r\n\r\n";
    const qsizetype all = -1;
    const qsizetype half = -2;
    const QList<CutCase> cases = {
        {"Length closed early", withLength, false, half, End::Close, false},
        {"Length reset", withLength, false, half, End::Reset, false},
        {"Chunks closed early", chunked, true, half, End::Close, false},
        {"Chunks reset", chunked, true, half, End::Reset, false},
        {"Close reset", toTheClose, false, half, End::Reset, false},
        {"Close whole", toTheClose, false, all, End::Close, true},
        {"Length whole", withLength, false, all, End::Close, true},
    };
    std::deque<testsupport::ScriptedHttpServer> servers(std::size_t(cases.size()));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    QList<ShownEvent> expected;
    QStringList legend;
    QStringList named;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const CutCase& c = cases[i];
        const QByteArray name(c.name);
        const QByteArray body = TwoEvents(name);
        const QByteArray sent = c.bytes == all ? body : body.left(body.indexOf("SUMMARY:" + name + " second"));
        QByteArray reply = c.head;
        if (c.head == withLength)
            reply += QByteArray::number(body.size()) + "\r\n\r\n";
        reply += c.chunked ? QByteArray::number(sent.size(), 16) + "\r\n" + sent + "\r\n" : sent;
        servers[std::size_t(i)].fallback = testsupport::HttpReply::raw(reply, c.end);
        choices.remoteCalendars << servers[std::size_t(i)].url(QStringLiteral("/cut.ics"));
        if (c.whole) {
            expected.append({c.name, "2025-01-14", "15:00", name + " first"});
            expected.append({c.name, "2025-01-16", "15:00", name + " second"});
            legend << QString::fromLatin1(c.name);
        } else {
            named << QStringLiteral("The calendar “%1” is not shown: its server sent an incomplete or unreadable "
                                    "reply.")
                         .arg(QLatin1String(c.name));
        }
    }
    configure(choices);
    const QString page = render(QStringLiteral("view=week&date=20250115"), 60000, kMemoryLimit);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ShownEvents(page), expected);
    EXPECT_EQ(LegendCalendars(page), legend);
    EXPECT_EQ(Notices(page), named);
}

// Daily events, `count` of them from `first`, titled "<prefix> <n>"; with `changed`, each is changed from 15
// March 2026 on (a later start and another title), so that its rule is walked in two spans.
QByteArray DailyRules(const QByteArray& prefix, int first, int count, bool changed)
{
    QByteArray events;
    for (int n = first; n < first + count; ++n) {
        const QByteArray uid = "UID:" + prefix + QByteArray::number(n) + "\n";
        events += vevent(uid + "DTSTART:20250101T100000Z\nRRULE:FREQ=DAILY\nSUMMARY:" + prefix + " " +
                         QByteArray::number(n) + "\n");
        if (changed) {
            events += vevent(uid +
                             "RECURRENCE-ID;RANGE=THISANDFUTURE:20260315T100000Z\n"
                             "DTSTART:20260315T120000Z\nSUMMARY:moved " +
                             QByteArray::number(n) + "\n");
        }
    }
    return events;
}

// More daily rules than the page's 400,000 dates let it walk through a year: the rules walked after the dates
// ran out are named (title and calendar), the first five, then counted, each event once however many spans its
// rule is walked in, in the calendar it belongs to.
TEST_F(ViewerPhpTest, TheRulesThePagesDatesStoppedAreNamedTheFirstFiveThenCounted)
{
    struct BudgetCase
    {
        const char* name;
        QList<std::pair<QByteArray, QByteArray>> calendars; // name, events
        QString stoppedIn;                                  // the calendar whose rules the dates stopped
        int stoppedFrom;                                    // the first title number of its rules
        int last;                                           // the title number of its last rule
    };
    const QList<BudgetCase> cases = {
        {"1,500 rules in one calendar",
         {{"Rules & <co>", DailyRules("daily", 0, 1500, false)}},
         QStringLiteral("Rules & <co>"),
         0,
         1499},
        {"800 rules in each of two calendars",
         {{"First", DailyRules("daily", 0, 800, false)}, {"Second", DailyRules("daily", 800, 800, false)}},
         QStringLiteral("Second"),
         800,
         1599},
        {"1,500 rules changed from a repetition on",
         {{"Changed", DailyRules("daily", 0, 1500, true)}},
         QStringLiteral("Changed"),
         0,
         1499},
    };
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    // The first rule the dates stopped, as the notice names it.
    static const QRegularExpression firstNamed(QStringLiteral("Repetition rules stopped early: “daily (\\d+)”"));
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        emptyCalendars();
        for (qsizetype i = 0; i < c.calendars.size(); ++i) {
            write(QStringLiteral("calendars/%1.ics").arg(i),
                  vevents(c.calendars[i].second, "X-WR-CALNAME:" + c.calendars[i].first + "\n"));
        }
        const QString page = render(QStringLiteral("view=year&date=20260310"), 120000, kMemoryLimit);
        const QStringList notices = Notices(page);
        ASSERT_EQ(notices.size(), 2) << notices.join(u'\n').toStdString();
        const QRegularExpressionMatch m = firstNamed.match(notices[0]);
        ASSERT_TRUE(m.hasMatch()) << notices[0].toStdString();
        // The rules after the first one stopped were stopped too: the next four are named, the others counted.
        const int first = m.captured(1).toInt();
        EXPECT_GE(first, c.stoppedFrom);
        EXPECT_LT(first, c.last - 5);
        QStringList names;
        for (int n = first; n < first + 5; ++n)
            names << QStringLiteral("“daily %1” (%2)").arg(n).arg(c.stoppedIn);
        EXPECT_EQ(notices[0], QStringLiteral("Some repetitions were left out: a page computes at most 400,000 dates. "
                                             "Repetition rules stopped early: %1 and %2 more.")
                                  .arg(names.join(QStringLiteral(", ")))
                                  .arg(c.last - first - 4));
        EXPECT_TRUE(notices[1].endsWith(QStringLiteral(" entries are not listed: a day lists at most 12 (in the day "
                                                       "view 100), then says how many more it has.")));
        // The title the page prints is escaped.
        EXPECT_FALSE(page.contains(QStringLiteral("(Rules & <co>)")));
    }
}

// The rules stopped in a calendar that the page then lacks the memory to read (a memory limit of 32 MB, and a
// thousand daily rules through a year) are named neither with it nor with the calendar read after it: the
// notice names the rules of the calendars shown.
TEST_F(ViewerPhpTest, TheStoppedRulesOfACalendarLeftOutAreNotNamed)
{
    write(QStringLiteral("calendars/a.ics"),
          vevents(WalkersFromTheYearOne("heavy walker", 10) + DailyRules("daily", 0, 1000, false),
                  "X-WR-CALNAME:Heavy\n"));
    write(QStringLiteral("calendars/b.ics"),
          vevents(WalkersFromTheYearOne("light walker", 7) + vevent("DTSTART:20250310T100000Z\nSUMMARY:plain\n"),
                  "X-WR-CALNAME:Light\n"));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    const QString page = render(QStringLiteral("view=year&date=20250310"), 60000,
                                {QStringLiteral("-d"), QStringLiteral("memory_limit=32M")});
    const QList<ShownEvent> expected = {{"Light", "2025-03-10", "10:00", "plain"}};
    EXPECT_EQ(ShownEvents(page), expected);
    const QStringList notices = {
        QStringLiteral("The calendar “Heavy” is not shown: the page lacks the memory to read it."),
        QStringLiteral("Some repetitions were left out: a repetition rule computes at most 5,000 dates before the "
                       "days shown. Repetition rules stopped early: “light walker 0” (Light), “light walker 1” "
                       "(Light), “light walker 2” (Light), "
                       "“light walker 3” (Light), “light walker 4” (Light) and 2 more."),
    };
    EXPECT_EQ(Notices(page), notices);
}

// A calendar of about 6 MB of small events after `header`, the lines before its first event.
QByteArray LargeAfter(const QByteArray& header)
{
    QByteArray text = header;
    for (int i = 0; text.size() < 6 * kMiB; ++i) {
        text += "BEGIN:VEVENT\r\nUID:e" + QByteArray::number(i) + "\r\nDTSTART:20250115T100000Z\r\nSUMMARY:e" +
                QByteArray::number(i) + "\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// Calendars, published and remote, that the page lacks the memory to read (a memory limit of 32 MB, calendars of
// 6 MB): each is named by the X-WR-CALNAME of its first 64 KB before its first event, unfolded and cut as the
// page cuts names, and escaped; else by its file name or place in the list. The others still show.
TEST_F(ViewerPhpTest, ACalendarThePageLacksTheMemoryForIsNamedByItsOwnNameInItsFirstBytes)
{
    const QByteArray start = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    const QByteArray filler = "X-FILLER:" + QByteArray(70, 'f') + "\r\n";
    const QByteArray longName = "Folded " + QByteArray(70, 'n');
    struct MemoryCase
    {
        const char* file; // published as calendars/<file>, else served
        QByteArray text;
        QString named;
    };
    const QList<MemoryCase> cases = {
        {"folded.ics", LargeAfter(start + "X-WR-CALNAME:" + longName.left(40) + "\r\n " + longName.mid(40) + "\r\n"),
         QString::fromLatin1(longName.left(60)) + QStringLiteral("…")},
        {"huge-local.ics", LargeAfter(start + "X-WR-CALNAME:Huge local\r\n"), QStringLiteral("Huge local")},
        {"named-after-64-kb.ics", LargeAfter(start + filler.repeated(1000) + "X-WR-CALNAME:Too far\r\n"),
         QStringLiteral("named-after-64-kb")},
        {"named-after-an-event.ics",
         LargeAfter(start + "BEGIN:VEVENT\r\nDTSTART:20250115T090000Z\r\nSUMMARY:x\r\nEND:VEVENT\r\n"
                            "X-WR-CALNAME:After an event\r\n"),
         QStringLiteral("named-after-an-event")},
        {nullptr, LargeAfter(start + "X-WR-CALNAME:Huge remote\r\n"), QStringLiteral("Huge remote")},
        {nullptr, LargeAfter(start + "X-WR-CALNAME:R&D <team>\r\n"), QStringLiteral("R&D <team>")},
        {nullptr, LargeAfter(start), QStringLiteral("Remote calendar 3")},
    };
    write(QStringLiteral("calendars/a-small.ics"),
          vevents(vevent("DTSTART:20250115T080000Z\nSUMMARY:small\n"), "X-WR-CALNAME:Small\n"));
    std::deque<testsupport::ScriptedHttpServer> servers;
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    QStringList named;
    for (const MemoryCase& c : cases) {
        if (c.file != nullptr) {
            write(QStringLiteral("calendars/") + QLatin1String(c.file), c.text);
        } else {
            servers.emplace_back().fallback = testsupport::HttpReply::response(200, c.text);
            choices.remoteCalendars << servers.back().url(QStringLiteral("/huge.ics"));
        }
        named << QStringLiteral("The calendar “%1” is not shown: the page lacks the memory to read it.").arg(c.named);
    }
    configure(choices);
    const QString page = render(QStringLiteral("view=week&date=20250115"), 60000,
                                {QStringLiteral("-d"), QStringLiteral("memory_limit=32M")});
    const QList<ShownEvent> expected = {{"Small", "2025-01-15", "08:00", "small"}};
    EXPECT_EQ(ShownEvents(page), expected);
    EXPECT_EQ(LegendCalendars(page), QStringList{QStringLiteral("Small")});
    EXPECT_EQ(Notices(page), named);
    EXPECT_FALSE(page.contains(QStringLiteral("R&D <team>")));
}

// A calendar of about 4 MB: events of 2020, and on day `day` of March 2026 an event at 11:00 UTC at its end, with
// `early` one at 09:00 at its start too.
QByteArray MarchAtTheEnds(const QByteArray& name, int day, bool early)
{
    const QByteArray date = "202603" + QByteArray::number(day).rightJustified(2, '0');
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nX-WR-CALNAME:" + name + "\n";
    if (early)
        text += vevent("DTSTART:" + date + "T090000Z\nSUMMARY:" + name + " early\n");
    for (int i = 0; text.size() < 4 * kMiB; ++i) {
        text += "BEGIN:VEVENT\nDTSTART:2020" + QDate(2020, 1, 1).addDays(i % 365).toString(u"MMdd").toLatin1() +
                "T100000Z\nSUMMARY:e" + QByteArray::number(i) + "\nEND:VEVENT\n";
    }
    return text + vevent("DTSTART:" + date + "T110000Z\nSUMMARY:" + name + " late\n") + "END:VCALENDAR\n";
}

// A page whose time (made 2 seconds for the test) runs out while it reads its calendars, in the month and the
// year view: each calendar is shown whole; or shown in part, named so and marked so in the legend, when the page
// had computed some of its events in the view by then; or, when it had computed none of them (also when its time
// ran out before it had read the calendar's zones and changes), named as not shown and left out of the legend, as
// the calendars it did not come to are.
TEST_F(ViewerPhpTest, ACalendarWhoseEventsThePagesTimeKeptItFromComputingIsNamed)
{
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    configure(choices);
    m_environment.insert(QStringLiteral("VIEWER_PAGE_SECONDS"), QStringLiteral("2"));
    write(QStringLiteral("calendars/a-small.ics"),
          vevents(vevent("DTSTART:20260301T080000Z\nSUMMARY:small\n"), "X-WR-CALNAME:Small\n"));
    for (const bool early : {false, true}) {
        SCOPED_TRACE(early ? "events in the view at both ends of each calendar" : "at the end of each calendar");
        QStringList names;
        for (int k = 1; k <= 8; ++k) {
            const QByteArray name = "Big " + QByteArray::number(k);
            write(QStringLiteral("calendars/b%1.ics").arg(k), MarchAtTheEnds(name, k + 1, early));
            names << QString::fromLatin1(name);
        }
        for (const char* view : {"month", "year"}) {
            SCOPED_TRACE(view);
            const QString page =
                render(QStringLiteral("view=%1&date=20260310").arg(QLatin1String(view)), 60000, kMemoryLimit);
            const QStringList notices = Notices(page);
            const QStringList legend = LegendTexts(page);
            const QList<ShownEvent> shown = ShownEvents(page);
            std::cout << notices.join(u'\n').toStdString() << '\n';
            EXPECT_TRUE(notices.contains(QStringLiteral("The page's 2 seconds ran out: it shows what it computed by "
                                                        "then.")))
                << notices.join(u'\n').toStdString();
            int stoppedWhileRead = 0;
            for (int k = 1; k <= 8; ++k) {
                const QString& name = names[k - 1];
                SCOPED_TRACE(name.toStdString());
                const QString day = QStringLiteral("2026-03-%1").arg(k + 1, 2, 10, QLatin1Char('0'));
                const ShownEvent earlyEvent{name, day, QStringLiteral("09:00"), name + QStringLiteral(" early")};
                const ShownEvent lateEvent{name, day, QStringLiteral("11:00"), name + QStringLiteral(" late")};
                const QString notShown =
                    QStringLiteral("The calendar “%1” is not shown: the page's 2 seconds ran out ").arg(name);
                const QString inPart =
                    QStringLiteral("The calendar “%1” is shown in part: the page's 2 seconds ran out while it was "
                                   "read.")
                        .arg(name);
                if (notices.contains(inPart)) {
                    ++stoppedWhileRead;
                    EXPECT_TRUE(early);
                    EXPECT_TRUE(shown.contains(earlyEvent));
                    EXPECT_FALSE(shown.contains(lateEvent));
                    EXPECT_TRUE(legend.contains(name + QStringLiteral(" (shown in part)")))
                        << legend.join(u'\n').toStdString();
                } else if (notices.contains(notShown + QStringLiteral("while it was read."))) {
                    ++stoppedWhileRead;
                    EXPECT_FALSE(legend.contains(name));
                    EXPECT_FALSE(shown.contains(earlyEvent));
                    EXPECT_FALSE(shown.contains(lateEvent));
                } else if (notices.contains(notShown + QStringLiteral("before it was read."))) {
                    EXPECT_FALSE(legend.contains(name));
                    EXPECT_FALSE(shown.contains(lateEvent));
                } else {
                    EXPECT_TRUE(legend.contains(name)) << legend.join(u'\n').toStdString();
                    EXPECT_TRUE(shown.contains(lateEvent));
                    EXPECT_EQ(shown.contains(earlyEvent), early);
                }
            }
            EXPECT_LE(stoppedWhileRead, 1);
            const QStringList legendNames = LegendCalendars(page);
            EXPECT_TRUE(std::all_of(shown.begin(), shown.end(),
                                    [&](const ShownEvent& e) { return legendNames.contains(e.calendar); }));
        }
    }
}

} // namespace
