// How the calendar viewer's page reads the body of a remote calendar's reply, run by php-cli under PHP's usual
// memory limit against scripted servers: by chunks, by its length, or up to the server's orderly close, as
// HTTP/1.1 frames it, a folded header line joining the field before it. A reply framed wrongly, or cut short, is
// left out and named, never shown in part; one cut at the read limit and by the page's time is named for both.
#include "support/qt_printers.h"
#include "support/scripted_http_server.h"
#include "viewer_php_fixture.h"

#include <algorithm>
#include <deque>
#include <functional>

using namespace viewertest;

namespace {

constexpr int kEvents = 40;

// A calendar of 40 events, two a day from 1 January 2025 at 09:00 and 15:00 UTC, "Event 1" to "Event 40", in lines
// ended by CR LF as servers send them. It has no name of its own: the page calls it "Remote calendar 1".
QByteArray FortyEvents()
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    for (int n = 1; n <= kEvents; ++n) {
        const QByteArray day = QByteArray::number((n + 1) / 2).rightJustified(2, '0');
        text += "BEGIN:VEVENT\r\nUID:event-" + QByteArray::number(n) + "\r\nDTSTART:202501" + day +
                (n % 2 == 1 ? "T090000Z" : "T150000Z") + "\r\nSUMMARY:Event " + QByteArray::number(n) +
                "\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

QList<ShownEvent> AllFortyShown()
{
    QList<ShownEvent> events;
    for (int n = 1; n <= kEvents; ++n) {
        events.append({QStringLiteral("Remote calendar 1"),
                       QStringLiteral("2025-01-%1").arg((n + 1) / 2, 2, 10, QLatin1Char('0')),
                       n % 2 == 1 ? QStringLiteral("09:00") : QStringLiteral("15:00"),
                       QStringLiteral("Event %1").arg(n)});
    }
    std::sort(events.begin(), events.end());
    return events;
}

// A reply's status line and fields, up to the blank line.
QByteArray Head(const QList<QByteArray>& fields)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/calendar\r\n";
    for (const QByteArray& field : fields)
        head += field + "\r\n";
    return head + "\r\n";
}

// `body` in chunks of `size` bytes, each chunk's size line written by `sizeLine`, then the last chunk.
QByteArray Chunked(
    const QByteArray& body, qsizetype size,
    const std::function<QByteArray(qsizetype)>& sizeLine = [](qsizetype n) { return QByteArray::number(n, 16); })
{
    QByteArray chunks;
    for (qsizetype at = 0; at < body.size(); at += size) {
        const QByteArray chunk = body.mid(at, size);
        chunks += sizeLine(chunk.size()) + "\r\n" + chunk + "\r\n";
    }
    return chunks + "0\r\n\r\n";
}

} // namespace

// Replies framed by chunks, by a length, or by the close, rightly and wrongly. Each calendar has 40 events; the
// page shows all 40 or names the calendar as left out, never a part of it. The whole bodies read by each framing
// show whole.
TEST_F(ViewerPhpTest, ARemoteReplyIsReadByItsFramingAndShownWholeOrNamedAsLeftOut)
{
    const QByteArray body = FortyEvents();
    const QByteArray length = QByteArray::number(body.size());
    const QByteArray halfLength = QByteArray::number(body.size() / 2);
    const QByteArray half = body.left(body.size() / 2);
    // The first chunk says it carries the calendar up to the "0" that ends "Event 20", less the 2 bytes before it,
    // and carries the whole calendar: a reader that drops those 2 bytes unchecked takes "0" CR LF for the last
    // chunk.
    const qsizetype zeroLine = body.indexOf("SUMMARY:Event 20\r\n") + qsizetype(sizeof("SUMMARY:Event 2") - 1);
    const QByteArray overfull = QByteArray::number(zeroLine - 2, 16) + "\r\n" + body + "\r\n0\r\n\r\n";
    // The first half in a chunk of its own, then the rest in a chunk whose size is written as in C.
    const QByteArray rest = body.mid(half.size());
    const QByteArray cStyle = Chunked(half, half.size()).chopped(5) + "0x" + QByteArray::number(rest.size(), 16) +
                              "\r\n" + rest + "\r\n0\r\n\r\n";
    // Chunks of 1000 bytes whose size lines hold ten digits ("00000003e8").
    const QByteArray tenDigits =
        Chunked(body, 1000, [](qsizetype n) { return QByteArray::number(n, 16).rightJustified(10, '0'); });
    const QByteArray withExtensions =
        Chunked(body, 1000, [](qsizetype n) { return QByteArray::number(n, 16).toUpper() + " ;name=\"value\""; });
    const QByteArray chunked = Chunked(body, 1000);
    const QByteArray chunkedToTheMiddle = chunked.left(chunked.size() / 2);

    struct FramingCase
    {
        const char* name;
        QByteArray reply; // all of it, then an orderly close
        bool whole;
    };
    const QList<FramingCase> cases = {
        // Chunks.
        {"chunks", Head({"Transfer-Encoding: chunked"}) + chunked, true},
        {"chunks, coding named in capitals", Head({"Transfer-Encoding: Chunked"}) + chunked, true},
        {"chunks with extensions", Head({"Transfer-Encoding: chunked"}) + withExtensions, true},
        {"chunk sizes of ten digits", Head({"Transfer-Encoding: chunked"}) + tenDigits, true},
        {"chunks with trailer fields", Head({"Transfer-Encoding: chunked"}) + chunked.chopped(2) + "Expires: 0\r\n\r\n",
         true},
        {"chunk carrying more than its size", Head({"Transfer-Encoding: chunked"}) + overfull, false},
        {"chunk size written 0x...", Head({"Transfer-Encoding: chunked"}) + cStyle, false},
        // Transfer codings, and a Content-Length beside them.
        {"identity, chunked", Head({"Transfer-Encoding: identity, chunked"}) + chunked, true},
        {"identity, chunked closed before the last chunk",
         Head({"Transfer-Encoding: identity, chunked"}) + chunkedToTheMiddle, false},
        {"chunks with a shorter Content-Length",
         Head({"Content-Length: " + halfLength, "Transfer-Encoding: chunked"}) + chunked, true},
        {"identity with a shorter Content-Length, to the close",
         Head({"Transfer-Encoding: identity", "Content-Length: " + halfLength}) + body, true},
        {"gzip", Head({"Transfer-Encoding: gzip"}) + body, false},
        {"identity, gzip", Head({"Transfer-Encoding: identity, gzip"}) + body, false},
        {"gzip, chunked", Head({"Transfer-Encoding: gzip, chunked"}) + chunked, false},
        // Content-Length.
        {"length", Head({"Content-Length: " + length}) + body, true},
        {"length of 12 digits", Head({"Content-Length: " + length.rightJustified(12, '0')}) + body, true},
        {"length of 12 digits, half then closed", Head({"Content-Length: " + length.rightJustified(12, '0')}) + half,
         false},
        {"length listed twice", Head({"Content-Length: " + length + ", " + length}) + body, true},
        {"length listed twice, half then closed", Head({"Content-Length: " + length + ", " + length}) + half, false},
        {"two equal lengths", Head({"Content-Length: " + length, "Content-Length: " + length}) + body, true},
        {"two lengths, the second half the first",
         Head({"Content-Length: " + length, "Content-Length: " + halfLength}) + body, false},
        {"length with a sign", Head({"Content-Length: +" + length}) + body, false},
        // Neither: up to the close.
        {"to the close", Head({}) + body, true},
    };

    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    const QStringList leftOut = {QStringLiteral(
        "The calendar “Remote calendar 1” is not shown: its server sent an incomplete or unreadable reply.")};
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScriptedHttpServer server;
        server.fallback = testsupport::HttpReply::raw(c.reply);
        choices.remoteCalendars = {server.url(QStringLiteral("/framed.ics"))};
        configure(choices);
        const QString page = render(QStringLiteral("view=month&date=20250115"), 30000, kMemoryLimit);
        EXPECT_EQ(server.connections, 1);
        EXPECT_EQ(ShownEvents(page), c.whole ? AllFortyShown() : QList<ShownEvent>());
        EXPECT_EQ(LegendCalendars(page), c.whole ? QStringList{QStringLiteral("Remote calendar 1")} : QStringList());
        EXPECT_EQ(Notices(page), c.whole ? QStringList() : leftOut);
    }
}

// A chunk larger than the page's 8 MB read limit, its size written with leading zeros or beyond what a whole
// number holds, is read up to the limit: the page shows the events of the first 8 MB and names the calendar as
// cut.
TEST_F(ViewerPhpTest, AChunkLargerThanTheReadLimitIsReadUpToIt)
{
    const QByteArray padding =
        vevent("DTSTART:20200101T080000Z\nSUMMARY:padding\nDESCRIPTION:" + QByteArray(200, 'x') + "\n");
    const auto calendar = [&](const QByteArray& name) {
        QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nX-WR-CALNAME:" + name + "\n" +
                          vevent("DTSTART:20250115T080000Z\nSUMMARY:early in the file\n");
        while (text.size() < 9 * kMiB)
            text += padding;
        return text + vevent("DTSTART:20250115T090000Z\nSUMMARY:late in the file\n") + "END:VCALENDAR\n";
    };
    const QByteArray head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct LargeChunk
    {
        QByteArray name;
        std::function<QByteArray(qsizetype)> sizeLine;
    };
    const QList<LargeChunk> cases = {
        {"Leading zeros", [](qsizetype n) { return QByteArray::number(n, 16).rightJustified(24, '0'); }},
        {"Beyond a whole number", [](qsizetype) { return "1" + QByteArray(20, '0'); }},
    };
    std::deque<testsupport::ScriptedHttpServer> servers(std::size_t(cases.size()));
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    QList<ShownEvent> expected;
    QStringList cut;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QByteArray body = calendar(cases[i].name);
        servers[std::size_t(i)].fallback =
            testsupport::HttpReply::raw(head + cases[i].sizeLine(body.size()) + "\r\n" + body + "\r\n0\r\n\r\n");
        choices.remoteCalendars << servers[std::size_t(i)].url(QStringLiteral("/large.ics"));
        const QString name = QString::fromLatin1(cases[i].name);
        expected.append({name, "2025-01-15", "08:00", "early in the file"});
        cut << QStringLiteral("The calendar “%1” is larger than 8 MB: only the events of its first 8 MB are shown.")
                   .arg(name);
    }
    configure(choices);
    const QString page = render(QStringLiteral("view=day&date=20250115"), 60000, kMemoryLimit);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ShownEvents(page), expected);
    EXPECT_EQ(Notices(page), cut);
}

namespace {

// A calendar of 3 events on 13, 14 and 15 January 2025 at 09:00 UTC, named "Three".
QByteArray ThreeEvents()
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Three\r\n";
    for (int day = 13; day <= 15; ++day) {
        text += "BEGIN:VEVENT\r\nDTSTART:202501" + QByteArray::number(day) + "T090000Z\r\nSUMMARY:Event " +
                QByteArray::number(day - 12) + "\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// A calendar of 9 MB named "Big": an event at 08:00 UTC on 15 January 2025 at its start, then events of 2020.
QByteArray NineMegabytes()
{
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nX-WR-CALNAME:Big\n" +
                      vevent("DTSTART:20250115T080000Z\nSUMMARY:early in the file\n");
    const QByteArray padding = vevent("DTSTART:20200101T080000Z\nSUMMARY:padding\n");
    text.reserve(9 * kMiB + padding.size());
    while (text.size() < 9 * kMiB)
        text += padding;
    return text + "END:VCALENDAR\n";
}

} // namespace

// Replies read wrongly, and a notice that named one reason of two. A header line folded onto the one before
// (obsolete, but sent) was read as a field of its own: " Content-Length: 60" after an X-Before line cut a
// calendar of 3 events to none, shown as whole. An HTTP/1.0 reply with a Transfer-Encoding was read as chunked;
// its framing is faulty (RFC 9112 6.1). A calendar cut at the 8 MB read limit whose events the page's time cut
// too was named for the time only. Each reply is the page's only remote calendar; the page's clock moves on where
// the case says.
TEST_F(ViewerPhpTest, FoldedFieldsJoinTheFieldBeforeHttp10ChunksAreUnreadableAndACalendarCutTwiceIsNamedForBoth)
{
    const QByteArray three = ThreeEvents();
    const QByteArray length = QByteArray::number(three.size());
    const QByteArray chunked = QByteArray::number(three.size(), 16) + "\r\n" + three + "\r\n0\r\n\r\n";
    const QByteArray big = NineMegabytes();
    const QByteArray bigReply =
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n" + big;
    const QList<ShownEvent> threeShown = {{"Three", "2025-01-13", "09:00", "Event 1"},
                                          {"Three", "2025-01-14", "09:00", "Event 2"},
                                          {"Three", "2025-01-15", "09:00", "Event 3"}};
    const QString unreadable =
        QStringLiteral("The calendar “Remote calendar 1” is not shown: its server sent an incomplete or unreadable "
                       "reply.");
    const QString ranOut = QStringLiteral("The page's 15 seconds ran out: it shows what it computed by then.");
    const QString tooLarge = QStringLiteral(" It is larger than 8 MB too: only the events of its first 8 MB could be "
                                            "shown.");
    struct ReplyCase
    {
        const char* name;
        QByteArray reply; // all of it, then an orderly close
        QString clock;    // where the page's time runs out (ClockMovedOnWhen), or empty
        QString stage;
        QList<ShownEvent> shown;
        QStringList notices;
    };
    const QList<ReplyCase> cases = {
        {"a Content-Length folded into the field before, to the close",
         "HTTP/1.1 200 OK\r\nX-Before: a\r\n Content-Length: 60\r\n\r\n" + three,
         {},
         {},
         threeShown,
         {}},
        {"the same folded by a TAB",
         "HTTP/1.1 200 OK\r\nX-Before: a\r\n\tContent-Length: 60\r\n\r\n" + three,
         {},
         {},
         threeShown,
         {}},
        {"a Content-Length whose value goes on on a folded line",
         "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n " + length + "\r\n\r\n" + three,
         {},
         {},
         {},
         {unreadable}},
        {"a Content-Length folded onto a line of its own, then the real one",
         "HTTP/1.1 200 OK\r\nX-Before: a\r\n Content-Length: 60\r\nContent-Length: " + length + "\r\n\r\n" + three,
         {},
         {},
         threeShown,
         {}},
        {"HTTP/1.0 with chunks",
         "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked,
         {},
         {},
         {},
         {unreadable}},
        {"HTTP/1.0 with chunks and their Content-Length",
         "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: " + QByteArray::number(chunked.size()) +
             "\r\n\r\n" + chunked,
         {},
         {},
         {},
         {unreadable}},
        {"HTTP/1.0 with identity",
         "HTTP/1.0 200 OK\r\nTransfer-Encoding: identity\r\n\r\n" + three,
         {},
         {},
         {},
         {unreadable}},
        {"HTTP/1.0 with a Content-Length",
         "HTTP/1.0 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + three,
         {},
         {},
         threeShown,
         {}},
        {"HTTP/1.1 with chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked,
         {},
         {},
         threeShown,
         {}},
        {"9 MB, the page's time running out while its events are read",
         bigReply,
         QStringLiteral("$reading === 'events' && $from[0] === 'ical_parse'"),
         QStringLiteral("read"),
         {{"Big", "2025-01-15", "08:00", "early in the file"}},
         {QStringLiteral("The calendar “Big” is shown in part: the page's 15 seconds ran out while it was read.") +
              tooLarge,
          ranOut}},
        {"9 MB, the page's time running out before its zones are known",
         bigReply,
         QStringLiteral("$reading === 'zones' && $from[0] === 'ical_parse'"),
         QStringLiteral("read"),
         {},
         {QStringLiteral("The calendar “Big” is not shown: the page's 15 seconds ran out while it was read.") +
              tooLarge,
          ranOut}},
        {"9 MB, the page's time running out as it prints",
         bigReply,
         QStringLiteral("$stage === 'print'"),
         QStringLiteral("print"),
         {},
         {QStringLiteral("The calendar “Big” is not shown: the page's 15 seconds ran out before its events were "
                         "shown.") +
              tooLarge,
          ranOut}},
    };
    orrimo::ViewerChoices choices;
    choices.timezone = QStringLiteral("UTC");
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScriptedHttpServer server;
        server.fallback = testsupport::HttpReply::raw(c.reply);
        choices.remoteCalendars = {server.url(QStringLiteral("/reply.ics"))};
        configure(choices);
        m_phpBefore = c.clock.isEmpty() ? QString() : ClockMovedOnWhen(c.clock, c.stage);
        const QString page = render(QStringLiteral("view=month&date=20250115"), 60000, kMemoryLimit);
        EXPECT_EQ(server.connections, 1);
        EXPECT_EQ(ShownEvents(page), c.shown);
        EXPECT_EQ(Notices(page), c.notices);
    }
}
