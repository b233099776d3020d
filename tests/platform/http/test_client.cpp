// The HTTP client against a scripted server on 127.0.0.1: the request it writes, how it reads headers and
// bodies, and how each kind of response or failure ends.
#include "platform/http/basic_http.h"
#include "support/http_recorder.h"
#include "support/scripted_http_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using platform::BasicHTTP;
using testsupport::HttpRecorder;
using testsupport::HttpReply;
using testsupport::ScriptedHttpServer;
using testsupport::waitUntil;

namespace {

// Counts the socket's data events, so that a test can tell that a piece has been looked at.
class CountingHTTP : public BasicHTTP
{
public:
    int dataEvents = 0;

protected:
    void Event_DataAvailable() override
    {
        ++dataEvents;
        BasicHTTP::Event_DataAvailable();
    }
};

class HttpClient : public ::testing::Test
{
protected:
    ScriptedHttpServer server;
    CountingHTTP http;
    HttpRecorder rec{http};

    void getAndWait(const QString& path = QStringLiteral("/page.txt"))
    {
        http.Get(server.url(path));
        ASSERT_TRUE(waitUntil([&] { return rec.ended(); }, 10000)) << rec.log.join(QLatin1Char('|')).toStdString();
    }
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
    EXPECT_EQ(server.requests[0],
              "GET /page.txt HTTP/1.1\r\nUser-Agent: BasicHTTP/1.0\r\n" + hostField() + "Connection: close\r\n\r\n");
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
        server.replies.push_back(HttpReply::raw("HTTP/1.1 200 OK" + e + "Content-Type: text/html" + e +
                                                "Content-Length: 6" + e + e + "a\r\n\nb\r"));
        rec.log.clear();
        rec.page.clear();
        getAndWait();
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
        {"3\r\nabc\r\n5\r\nde", "abcde"}, // cut short: the complete chunks and what came of the last
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body.toStdString());
        server.replies.push_back(HttpReply::response(200, body, {"Transfer-Encoding: chunked"}, /*withLength=*/false));
        rec.page.clear();
        rec.log.clear();
        getAndWait();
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
                                      "Connection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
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
