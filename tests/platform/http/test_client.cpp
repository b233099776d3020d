// The HTTP client against a scripted server on 127.0.0.1: the request it writes, how it reads headers and
// bodies, and how each kind of response or failure ends.
#include "platform/http/basic_http.h"
#include "support/scripted_http_test.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using platform::BasicHTTP;
using testsupport::CountingHTTP;
using testsupport::HttpRecorder;
using testsupport::HttpReply;
using testsupport::ScriptedHttpServer;
using testsupport::waitUntil;

namespace {

class HttpClient : public testsupport::ScriptedHttpTest
{
protected:
    QByteArray hostField() const { return "Host: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n"; }
};

} // namespace

TEST_F(HttpClient, PageInPiecesReportsProgressAndEndsAtItsLengthBeforeTheServerCloses)
{
    HttpReply reply;
    reply.pieces = {"HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 10\r\n\r\nabcd",
                    "efgh", "ij"};
    reply.stepwise = true;
    reply.end = HttpReply::End::KeepOpen;
    server.replies.push_back(reply);
    auto progress = http.DataProgress;
    http.DataProgress = [&](qint64 a, qint64 b, qint64 c) {
        progress(a, b, c);
        server.release();
    };
    getAndWait();
    EXPECT_EQ(rec.log, (QStringList{"Looking Up Host...", "Waiting For Reply...", "SockConnected", "Receiving Data...",
                                    "GotHeaders 200 0 0", "Data 4/10/4", "Data 8/10/4", "Data 10/10/2",
                                    "Download Complete!", "Page text/plain 0"}));
    EXPECT_EQ(rec.page, QByteArray("abcdefghij"));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0], "GET /page.txt HTTP/1.1\r\nUser-Agent: BasicHTTP/1.0\r\n" + hostField() +
                                      "Connection: close\r\nAccept-Encoding: identity\r\n\r\n");
}

TEST_F(HttpClient, BodyCutShortOfItsLengthFailsWithoutAPage)
{
    server.replies.push_back(HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcdefgh"));
    getAndWait();
    EXPECT_FALSE(rec.has(QStringLiteral("Page")));
    EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"TCPError 102", "Cancelled"}));
}

TEST_F(HttpClient, BodyWithoutLengthEndsWhenTheServerCloses)
{
    server.replies.push_back(HttpReply::raw("HTTP/1.0 200 OK\r\n\r\nhello"));
    getAndWait();
    EXPECT_EQ(rec.page, QByteArray("hello"));
    EXPECT_TRUE(rec.has(QStringLiteral("Data 5/0/5")));
    EXPECT_FALSE(rec.has(QStringLiteral("Cancelled")));
}

TEST_F(HttpClient, HeaderLineEndsCrLfLfOrCr)
{
    for (const char* end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        const QByteArray e(end);
        play(HttpReply::raw("HTTP/1.1 200 OK" + e + "Content-Type: text/html" + e + "Content-Length: 6" + e + e +
                            "a\r\n\nb\r"));
        EXPECT_EQ(rec.page, QByteArray("a\r\n\nb\r"));
        EXPECT_TRUE(rec.has(QStringLiteral("Page text/html")));
    }
}

TEST_F(HttpClient, HeaderArrivingInPiecesIsReadOnlyOnceItsEndHasArrived)
{
    HttpReply reply;
    reply.pieces = {"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 3\r\n\r", "\nabc"};
    reply.stepwise = true;
    server.replies.push_back(reply);
    http.Get(server.url());
    for (int piece = 1; piece <= 2; ++piece) {
        ASSERT_TRUE(waitUntil([&] { return http.dataEvents >= piece; }, 10000));
        EXPECT_FALSE(rec.has(QStringLiteral("Receiving Data..."))) << piece;
        server.release();
    }
    ASSERT_TRUE(waitUntil([&] { return rec.ended(); }, 10000));
    EXPECT_EQ(rec.page, QByteArray("abc"));
    EXPECT_EQ(rec.count(QStringLiteral("GotHeaders 200")), 1);
}

TEST_F(HttpClient, ChunkedBodiesAreDechunked)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n", "abcdefghi"},
        {"1A;name=x\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nTrailer: t\r\n\r\n", "abcdefghijklmnopqrstuvwxyz"},
        {"3\r\nabc\r\n0\r\n\r\nafter the end", "abc"},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body.toStdString());
        play(HttpReply::response(200, body, {"Transfer-Encoding: chunked"}, /*withLength=*/false));
        EXPECT_EQ(rec.page, expected);
    }
}

TEST_F(HttpClient, RefusedStatusIsAProtocolErrorWithoutHeadersOrPage)
{
    server.replies.push_back(HttpReply::response(404, "not here"));
    getAndWait();
    EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"ProtocolError 404", "Cancelled"}));
    EXPECT_FALSE(rec.has(QStringLiteral("GotHeaders")));
    EXPECT_FALSE(rec.has(QStringLiteral("Page")));
}

TEST_F(HttpClient, RedirectionIsFollowedWithANewRequest)
{
    server.replies.push_back(HttpReply::response(302, "moved", {"Location: " + server.url("/b").toLatin1()}));
    server.replies.push_back(HttpReply::response(200, "B"));
    getAndWait();
    EXPECT_EQ(rec.page, QByteArray("B"));
    EXPECT_EQ(rec.pages.size(), 1); // no page for the 302 itself
    EXPECT_TRUE(rec.has(QStringLiteral("GotHeaders 302")));
    EXPECT_TRUE(rec.has(QStringLiteral("HandleRedirection ") + server.url("/b")));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_TRUE(server.requests[1].startsWith("GET /b HTTP/1.1\r\n"));
}

TEST_F(HttpClient, LocationOnTheSameServerAndLocationCutAtSemicolon)
{
    server.replies.push_back(HttpReply::response(301, "", {"Location: /next;junk"}));
    server.replies.push_back(HttpReply::response(200, "N"));
    getAndWait();
    EXPECT_EQ(rec.page, QByteArray("N"));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_TRUE(server.requests[1].startsWith("GET /next HTTP/1.1\r\n"));
}

TEST_F(HttpClient, RedirectionToHttpsIsRefused)
{
    server.replies.push_back(HttpReply::response(302, "", {"Location: https://www.example.org/"}));
    getAndWait();
    EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"BadRedirection https://www.example.org/", "Cancelled"}));
    EXPECT_EQ(server.connections, 1);
}

TEST_F(HttpClient, RedirectionLoopStopsAfterTenRedirections)
{
    server.fallback = HttpReply::response(302, "", {"Location: " + server.url("/loop").toLatin1()});
    getAndWait(QStringLiteral("/loop"));
    EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"OperationError Too many redirections! 1", "Cancelled"}));
    EXPECT_EQ(server.connections, 1 + BasicHTTP::kMaxRedirects);
}

TEST_F(HttpClient, AuthorizationRequestIsAnsweredWithBasicCredentials)
{
    server.replies.push_back(HttpReply::response(401, "who?", {"WWW-Authenticate: Basic realm=\"x\""}));
    server.replies.push_back(HttpReply::response(200, "welcome"));
    rec.authUser = QStringLiteral("user");
    rec.authPassword = QStringLiteral("pass");
    getAndWait();
    EXPECT_EQ(rec.page, QByteArray("welcome"));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_FALSE(server.requests[0].contains("Authorization"));
    EXPECT_TRUE(server.requests[1].contains("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"));
    EXPECT_EQ(rec.pages.size(), 1);                          // the 401 body is not delivered
    EXPECT_FALSE(rec.has(QStringLiteral("GotHeaders 401"))); // nor handled further once the repeat has started
}

TEST_F(HttpClient, UnansweredAuthorizationRequestDeliversItsBody)
{
    server.replies.push_back(HttpReply::response(401, "who?", {"WWW-Authenticate: Basic realm=\"x\""}));
    getAndWait();
    EXPECT_EQ(rec.page, QByteArray("who?"));
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(HttpClient, CredentialsInTheUrlAreSent)
{
    server.replies.push_back(HttpReply::response(200, "ok"));
    http.Get(QStringLiteral("http://me:secret@127.0.0.1:%1/p").arg(server.port()));
    ASSERT_TRUE(waitUntil([&] { return rec.ended(); }, 10000));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].contains("\r\nAuthorization: Basic bWU6c2VjcmV0\r\n"));
}

TEST_F(HttpClient, ProxyGetsTheAbsoluteUrlAndTheHostField)
{
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("http://www.example.org:8080/a b"),
         "GET http://www.example.org:8080/a%20b HTTP/1.1\r\nUser-Agent: BasicHTTP/1.0\r\nHost: "
         "www.example.org:8080\r\n"},
        {QStringLiteral("www.example.org/x"),
         "GET http://www.example.org/x HTTP/1.1\r\nUser-Agent: BasicHTTP/1.0\r\nHost: www.example.org\r\n"},
    };
    http.SetProxy(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("pu"), QStringLiteral("pp"));
    for (const auto& [url, start] : cases) {
        SCOPED_TRACE(url.toStdString());
        server.replies.push_back(HttpReply::response(200, "via proxy"));
        rec.log.clear();
        http.Get(url);
        ASSERT_TRUE(waitUntil([&] { return rec.ended(); }, 10000));
        EXPECT_EQ(rec.page, QByteArray("via proxy"));
        EXPECT_TRUE(server.requests.last().startsWith(start)) << server.requests.last().toStdString();
        EXPECT_TRUE(server.requests.last().contains("\r\nProxy-Authorization: Basic cHU6cHA=\r\n"));
    }
}

TEST_F(HttpClient, HeadRequestReportsHeadersOnly)
{
    server.replies.push_back(HttpReply::response(200, "", {"Content-Length: 1234"}, false));
    http.GetHeaders(server.url());
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("GotHeaders")); }, 10000));
    testsupport::drainEvents(100);
    EXPECT_EQ(rec.log.last(), QStringLiteral("GotHeaders 200 0 1"));
    EXPECT_TRUE(server.requests[0].startsWith("HEAD / HTTP/1.1\r\n"));
    EXPECT_TRUE(http.Command.isEmpty());
}

TEST_F(HttpClient, FormsGoIntoTheQueryOrTheBody)
{
    server.replies.push_back(HttpReply::response(200, "q"));
    http.SetForm({QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("1"), QStringLiteral("2")}, false);
    getAndWait(QStringLiteral("/f"));
    EXPECT_TRUE(server.requests[0].startsWith("GET /f?a=1&b=2 HTTP/1.1\r\n"));
    EXPECT_FALSE(server.requests[0].contains("Content-Length"));

    CountingHTTP fresh;
    HttpRecorder freshRec(fresh);
    server.replies.push_back(HttpReply::response(200, "p"));
    fresh.SetForm({QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("1"), QStringLiteral("x y")}, true);
    fresh.Get(server.url("/f"));
    ASSERT_TRUE(waitUntil([&] { return freshRec.ended(); }, 10000));
    EXPECT_EQ(server.requests[1], "POST /f HTTP/1.1\r\nUser-Agent: BasicHTTP/1.0\r\n" + hostField() +
                                      "Connection: close\r\nAccept-Encoding: identity\r\n"
                                      "Content-Type: application/x-www-form-urlencoded\r\n"
                                      "Content-Length: 9\r\n\r\na=1&b=x+y");
    EXPECT_TRUE(fresh.Command.isEmpty()); // after a success the next request asks with GET
}

TEST_F(HttpClient, EndlessBodyIsCapped)
{
    HttpReply endless = HttpReply::raw("HTTP/1.0 200 OK\r\n\r\n");
    endless.endless = true;
    server.replies.push_back(endless);
    http.DataProgress = nullptr; // thousands of progress lines are of no interest here
    getAndWait();
    EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"OperationError Page too large! 1", "Cancelled"}));
    EXPECT_LE(http.Buffer.size(), BasicHTTP::kMaxPageBytes + 1024 * 1024);
}

TEST_F(HttpClient, EndlessHeaderIsCapped)
{
    HttpReply endless = HttpReply::raw("HTTP/1.0 200 OK\r\nX: ");
    endless.endless = true;
    server.replies.push_back(endless);
    getAndWait();
    EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"OperationError Header too large! 1", "Cancelled"}));
}

TEST_F(HttpClient, SilentServerTimesOut)
{
    HttpReply silent;
    silent.silent = true;
    server.replies.push_back(silent);
    http.TimeoutMs = 300;
    getAndWait();
    EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"TCPError 100", "Cancelled"}));
}

TEST_F(HttpClient, RefusedConnectionIsATcpError)
{
    int port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    http.Get(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    ASSERT_TRUE(waitUntil([&] { return rec.ended(); }, 10000));
    EXPECT_EQ(rec.log, (QStringList{"Looking Up Host...", "TCPError 103", "Cancelled"}));
}

TEST_F(HttpClient, StopEndsThePageRequestWithoutCancelled)
{
    HttpReply reply;
    reply.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab", "rest"};
    reply.stepwise = true;
    server.replies.push_back(reply);
    http.Get(server.url());
    ASSERT_TRUE(waitUntil([&] { return rec.has(QStringLiteral("Data 2/10/2")); }, 10000));
    http.Stop();
    server.release();
    testsupport::drainEvents(100);
    EXPECT_EQ(rec.log.last(), QStringLiteral("Download Cancelled"));
    EXPECT_FALSE(rec.has(QStringLiteral("Cancelled")));
    EXPECT_FALSE(rec.has(QStringLiteral("Page")));
}

TEST_F(HttpClient, InformationalStatusIsFollowedByTheFinalHeader)
{
    server.replies.push_back(
        HttpReply::raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    getAndWait();
    EXPECT_TRUE(rec.has(QStringLiteral("GotHeaders 100 1 0")));
    EXPECT_TRUE(rec.has(QStringLiteral("GotHeaders 200 0 0")));
    EXPECT_EQ(rec.page, QByteArray("ok"));
}

// A page is exactly the bytes its Content-Length announces, whatever else the server sends or whether it closes.
TEST_F(HttpClient, PageIsExactlyItsAnnouncedLength)
{
    struct Case
    {
        const char* name;
        QList<QByteArray> fields;
        QByteArray body;
        HttpReply::End end;
        QByteArray page;
    };
    const Case cases[] = {
        {"longer body", {"Content-Length: 5"}, "abcdefghijklmnopqrstuvwxyz0123", HttpReply::End::Close, "abcde"},
        {"longer body, kept open", {"Content-Length: 5"}, "abcdefgh", HttpReply::End::KeepOpen, "abcde"},
        {"equal values in a list", {"Content-Length: 5, 5"}, "abcdefgh", HttpReply::End::Close, "abcde"},
        {"equal fields", {"Content-Length: 5", "content-length: 5"}, "abcdefgh", HttpReply::End::Close, "abcde"},
        {"empty body announced", {"Content-Length: 0"}, "junk", HttpReply::End::KeepOpen, ""},
        {"chunks beside a length",
         {"Transfer-Encoding: chunked", "Content-Length: 3"},
         "4\r\nabcd\r\n0\r\n\r\n",
         HttpReply::End::Close,
         "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpReply reply = HttpReply::response(200, c.body, c.fields, /*withLength=*/false);
        reply.end = c.end;
        play(reply);
        ASSERT_EQ(rec.pages.size(), 1) << rec.log.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(rec.pages[0], c.page);
        EXPECT_FALSE(rec.has(QStringLiteral("Cancelled")));
    }
}

TEST_F(HttpClient, BodyWhoseEndIsUnclearIsAnError)
{
    struct Case
    {
        const char* name;
        QList<QByteArray> fields;
        QByteArray body;
        QStringList end;
    };
    const QStringList badLength{"OperationError Bad Content-Length! 1", "Cancelled"};
    const QStringList cut{"TCPError 102", "Cancelled"};
    const QList<QByteArray> chunked{"Transfer-Encoding: chunked"};
    const Case cases[] = {
        {"differing fields", {"Content-Length: 5", "Content-Length: 7"}, "abcdefg", badLength},
        {"differing list", {"Content-Length: 5, 7"}, "abcdefg", badLength},
        {"trailing letter", {"Content-Length: 5x"}, "abcde", badLength},
        {"negative", {"Content-Length: -5"}, "abcde", badLength},
        {"empty", {"Content-Length:"}, "abcde", badLength},
        {"hexadecimal", {"Content-Length: 0x5"}, "abcde", badLength},
        {"beyond any number", {"Content-Length: 99999999999999999999999"}, "abcde", badLength},
        {"chunked, cut inside a chunk", chunked, "3\r\nabc\r\n5\r\nde", cut},
        {"chunked, cut before the size-0 chunk", chunked, "3\r\nabc\r\n", cut},
        {"chunked, cut inside the size-0 line", chunked, "3\r\nabc\r\n0", cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(HttpReply::response(200, c.body, c.fields, /*withLength=*/false));
        EXPECT_EQ(rec.log.mid(rec.log.size() - 2), c.end) << rec.log.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(rec.has(QStringLiteral("Page")));
        EXPECT_FALSE(rec.has(QStringLiteral("Download Complete!")));
    }
}

// Whatever the server does, the request ends within its deadline, or at once when it sends what no request
// may carry on (CR, LF or NUL inside a header line, a Location among them).
TEST_F(HttpClient, EveryWaitEndsWithTcpError100ThenCancelled)
{
    struct Case
    {
        const char* name;
        HttpReply reply;
    };
    HttpReply trickledBody = HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    trickledBody.trickleMs = 20;
    HttpReply trickledHeader = HttpReply::raw("HTTP/1.1 200 OK\r\nX-Slow: ");
    trickledHeader.trickleMs = 20;
    HttpReply endlessContinue = HttpReply::raw("");
    endlessContinue.endless = true;
    endlessContinue.endlessBlock = "HTTP/1.1 100 Continue\r\n\r\n";
    const QByteArray port = QByteArray::number(server.port());
    const Case cases[] = {
        {"body trickling one byte at a time", trickledBody},
        {"header trickling one byte at a time", trickledHeader},
        {"endless 100 Continue", endlessContinue},
        {"Location with a LF in its host",
         HttpReply::response(302, "", {"Location: http://127.0.0.1\n:" + port + "/"})},
        {"Location with a CR", HttpReply::response(302, "", {"Location: http://127.0.0.1:" + port + "/\rX: y"})},
        {"header value with a NUL", HttpReply::response(200, "ok", {QByteArray("X-Note: a\0b", 11)})},
    };
    http.TimeoutMs = 150; // the deadline of the whole request: 600 ms
    http.DataProgress = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int connectionsBefore = server.connections;
        play(c.reply);
        EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"TCPError 100", "Cancelled"}))
            << rec.log.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(rec.has(QStringLiteral("Page")));
        EXPECT_LE(rec.count(QStringLiteral("GotHeaders 100")), BasicHTTP::kMaxInterimResponses);
        EXPECT_EQ(server.connections, connectionsBefore + 1); // no redirection followed
    }
}

// A header block that is not written as HTTP's ends the request at once: a status line of another protocol, or a
// field name with blanks before its colon (read as another name, such a field would leave its framing unread: the
// raw chunks would become the page). A line that begins with a blank continues the value before it, colon or not.
TEST_F(HttpClient, MalformedHeaderBlockEndsWithTcpError100ThenCancelled)
{
    struct Case
    {
        const char* name;
        QByteArray reply;
        QByteArray page; // empty: refused
    };
    const Case cases[] = {
        {"blank before the colon of Transfer-Encoding",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         {}},
        {"TAB before the colon of Content-Length", "HTTP/1.1 200 OK\r\nContent-Length\t: 3\r\n\r\nabcdef", {}},
        {"blank before the colon, lines ended by LF", "HTTP/1.1 200 OK\nX-A : 1\nContent-Length: 3\n\nabc", {}},
        {"status line of another protocol", "ICY 200 OK\r\nContent-Length: 3\r\n\r\nabc", {}},
        {"status line without a version", "200 OK\r\nContent-Length: 3\r\n\r\nabc", {}},
        {"continuation line holding a blank and a colon",
         "HTTP/1.1 200 OK\r\nX-Note: a\r\n b : c\r\nContent-Length: 3\r\n\r\nabc", "abc"},
        {"blanks after the colon", "HTTP/1.1 200 OK\r\nContent-Length:   3\r\n\r\nabc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(HttpReply::raw(c.reply));
        if (c.page.isEmpty()) {
            EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"TCPError 100", "Cancelled"}))
                << log().toStdString();
            EXPECT_TRUE(rec.pages.isEmpty());
            EXPECT_FALSE(rec.has(QStringLiteral("GotHeaders")));
        } else {
            EXPECT_EQ(rec.pages, QList<QByteArray>{c.page}) << log().toStdString();
        }
    }
}

TEST_F(HttpClient, TenInterimResponsesAreReadAndAnEleventhEndsTheRequest)
{
    for (const int interim : {BasicHTTP::kMaxInterimResponses, BasicHTTP::kMaxInterimResponses + 1}) {
        SCOPED_TRACE(interim);
        QByteArray reply;
        for (int i = 0; i < interim; ++i)
            reply += "HTTP/1.1 100 Continue\r\n\r\n";
        play(HttpReply::raw(reply + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        if (interim <= BasicHTTP::kMaxInterimResponses) {
            EXPECT_EQ(rec.pages, QList<QByteArray>{"ok"});
            EXPECT_EQ(rec.count(QStringLiteral("GotHeaders 100 1 0")), interim);
        } else {
            EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"TCPError 100", "Cancelled"}));
            EXPECT_TRUE(rec.pages.isEmpty());
        }
    }
}

// A CR, LF or NUL in the host or in a field would end a line of the request early: no such request is sent.
TEST_F(HttpClient, HostOrFieldWithLineBreakIsNeverSent)
{
    struct Case
    {
        const char* name;
        QString url;
        QString extra;
        QString client;
    };
    const QString port = QString::number(server.port());
    const Case cases[] = {
        {"LF in the host", QStringLiteral("http://127.0.0.1\n:%1/").arg(port), {}, {}},
        {"NUL in the host", QStringLiteral("http://127.0.0.1%1:%2/").arg(QChar(0)).arg(port), {}, {}},
        {"CR LF in an extra field", server.url(), QStringLiteral("a\r\nInjected: 1"), {}},
        {"LF in the client name", server.url(), {}, QStringLiteral("Agent\nInjected: 1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHTTP client;
        HttpRecorder log(client);
        client.Extras = std::make_shared<platform::HTTPHeaders>();
        if (!c.extra.isEmpty())
            client.Extras->Add(QStringLiteral("X-Extra"), c.extra);
        client.Client = c.client;
        client.Get(c.url);
        ASSERT_TRUE(waitUntil([&] { return log.ended(); }, 10000));
        EXPECT_EQ(log.log.mid(log.log.size() - 2), (QStringList{"TCPError 100", "Cancelled"}))
            << log.log.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(server.requests.isEmpty()); // had one been written, its answer would have come first
    }
}

TEST(HttpUrl, ParseTable)
{
    struct Case
    {
        const char* url;
        bool ok;
        const char* address = "";
        int port = 0;
        const char* path = "";
        const char* user = "";
        const char* pass = "";
        const char* cookieDomain = "";
        const char* cookiePath = "";
    };
    const Case cases[] = {
        {"http://www.example.com/dir/page.html", true, "www.example.com", 80, "/dir/page.html", "", "", ".example.com",
         "/dir/"},
        {"  www.example.com  ", true, "www.example.com", 80, "/", "", "", ".example.com", ""},
        {"ftp://files.example.com:8080/a b/", true, "files.example.com", 8080, "/a%20b/", "", "", ".files.example.com",
         "/a%20b"},
        {"http://u:p:w@10.0.0.1:81/x", true, "10.0.0.1", 81, "/x", "u", "p:w", "10.0.0.1", "/x"},
        {"http://u@host.example.com/x", true, "u@host.example.com", 80, "/x", "", "", ".u@host.example.com", "/x"},
        {"http://host.example.com/p?a=b:c@d", true, "host.example.com", 80, "/p?a=b:c@d", "", "", ".host.example.com",
         "/p?a=b:c@d"},
        {"http://localhost/x", false},
        {"http://www.example.com:0/", false},
        {"http://www.example.com:99999/", false},
        {"https://www.example.com/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        BasicHTTP http;
        HttpRecorder rec(http);
        EXPECT_EQ(http.ParseURL(QString::fromLatin1(c.url)), c.ok);
        if (!c.ok) {
            EXPECT_EQ(rec.log, (QStringList{"OperationError Bad URL! 1", "Cancelled"}));
            continue;
        }
        EXPECT_EQ(http.ServerAddress, QString::fromLatin1(c.address));
        EXPECT_EQ(http.ServerPort, c.port);
        EXPECT_EQ(http.ServerPath, QString::fromLatin1(c.path));
        EXPECT_EQ(http.Path, QString::fromLatin1(c.path));
        EXPECT_EQ(http.User, QString::fromLatin1(c.user));
        EXPECT_EQ(http.Pass, QString::fromLatin1(c.pass));
        EXPECT_EQ(http.CookieDomain, QString::fromLatin1(c.cookieDomain));
        EXPECT_EQ(http.CookiePath, QString::fromLatin1(c.cookiePath));
        EXPECT_EQ(http.Address, http.ServerAddress);
        EXPECT_TRUE(rec.log.isEmpty());
    }
}

TEST(HttpUrl, BadUrlMakesNoConnection)
{
    ScriptedHttpServer server;
    BasicHTTP http;
    HttpRecorder rec(http);
    http.Get(QStringLiteral("http://127:%1/").arg(server.port()));
    EXPECT_EQ(rec.log, (QStringList{"OperationError Bad URL! 1", "Cancelled"}));
    testsupport::drainEvents(100);
    EXPECT_EQ(server.connections, 0);
}
