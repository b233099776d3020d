// Where a response ends, against a scripted server on 127.0.0.1: the blank line that ends the header, the
// framing of the body (chunks, statuses that carry none) whether or not the server closes, and the codings the
// client cannot read.
#include "platform/http/basic_http.h"
#include "support/scripted_http_test.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using platform::BasicHTTP;
using testsupport::HttpReply;
using testsupport::waitUntil;

namespace {

class HttpResponseEnd : public testsupport::ScriptedHttpTest
{
protected:
    HttpResponseEnd()
    {
        // A response that waited for the server's close would end with the time-out instead, well inside the
        // tests' own wait.
        http.TimeoutMs = 2000;
    }
};

HttpReply keptOpen(const QByteArray& bytes)
{
    return HttpReply::raw(bytes, HttpReply::End::KeepOpen);
}

} // namespace

// A server that keeps the connection open after a whole response: the framing alone says it is complete.
TEST_F(HttpResponseEnd, CompleteResponseIsDeliveredWhileTheServerKeepsTheConnection)
{
    struct Case
    {
        const char* name;
        QByteArray reply;
        QByteArray page;
    };
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const Case cases[] = {
        {"chunks then the size-0 chunk", chunked + "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n", "abcdefg"},
        {"size-0 chunk with an extension and trailers", chunked + "3\r\nabc\r\n0;last\r\nX-A: 1\r\nX-B: 2\r\n\r\n",
         "abc"},
        {"a trailer line ended by LF alone", chunked + "3\r\nabc\r\n0\r\nX-A: 1\n\r\n", "abc"},
        {"only the size-0 chunk", chunked + "0\r\n\r\n", ""},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", ""},
        {"304 naming the length of what it stands for", "HTTP/1.1 304 Not Modified\r\nContent-Length: 40\r\n\r\n", ""},
        {"200 with an empty length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(keptOpen(c.reply));
        EXPECT_EQ(rec.pages, QList<QByteArray>{c.page}) << log().toStdString();
        EXPECT_TRUE(rec.has(QStringLiteral("Download Complete!")));
        EXPECT_FALSE(rec.has(QStringLiteral("Cancelled"))) << log().toStdString();
    }
}

// 204 and 304 never carry a body: bytes after their header are not a page, whether the server closes or not.
TEST_F(HttpResponseEnd, BytesAfterA204Or304AreNoPage)
{
    struct Case
    {
        const char* name;
        QByteArray reply;
        HttpReply::End end;
    };
    const Case cases[] = {
        {"204, then text, closed", "HTTP/1.1 204 No Content\r\n\r\n2.5\r\nYou need to upgrade", HttpReply::End::Close},
        {"204 with a length, kept open", "HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\n2.5",
         HttpReply::End::KeepOpen},
        {"304, then text, closed", "HTTP/1.1 304 Not Modified\r\n\r\n2.5", HttpReply::End::Close},
        {"304 with chunks, kept open",
         "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n2.5\r\n0\r\n\r\n",
         HttpReply::End::KeepOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(HttpReply::raw(c.reply, c.end));
        EXPECT_EQ(rec.pages, QList<QByteArray>{QByteArray()}) << log().toStdString();
        EXPECT_FALSE(rec.has(QStringLiteral("Data "))) << log().toStdString();
        EXPECT_TRUE(rec.has(QStringLiteral("GotHeaders ") + QString::fromLatin1(c.reply.mid(9, 3)) + " 0 1"))
            << log().toStdString();
    }
}

// The trailers after the size-0 chunk belong to the response: it is complete only once their blank line came.
TEST_F(HttpResponseEnd, ChunkedPageWaitsForTheBlankLineAfterItsTrailers)
{
    HttpReply reply;
    reply.pieces = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n", "X-Trailer: t\r\n",
                    "\r\n"};
    reply.stepwise = true;
    reply.end = HttpReply::End::KeepOpen;
    server.replies.push_back(reply);
    http.Get(server.url());
    for (int piece = 1; piece <= 2; ++piece) {
        ASSERT_TRUE(waitUntil([&] { return http.dataEvents >= piece; }, 10000));
        EXPECT_FALSE(rec.has(QStringLiteral("Page"))) << piece;
        server.release();
    }
    ASSERT_TRUE(waitUntil([&] { return rec.ended(); }, 10000));
    EXPECT_EQ(rec.pages, QList<QByteArray>{"ok"}) << log().toStdString();
}

// The header ends at its first blank line, whichever of CR LF, CR or LF ends its lines, also when the body
// holds another kind of blank line.
TEST_F(HttpResponseEnd, HeaderEndsAtItsEarliestBlankLine)
{
    struct Case
    {
        const char* name;
        QByteArray header;
        QByteArray body;
    };
    const Case cases[] = {
        {"LF header, body with CR LF CR LF", "HTTP/1.1 200 OK\nContent-Length: 10\n\n", "ab\r\n\r\ncdef"},
        {"LF header, body with CR CR", "HTTP/1.1 200 OK\nContent-Length: 6\n\n", "ab\r\rcd"},
        {"CR header, body with CR LF CR LF", "HTTP/1.1 200 OK\rContent-Length: 7\r\r", "a\r\n\r\nbc"},
        {"CR LF header, body with LF LF and CR CR", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n", "\n\na\r\rb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(HttpReply::raw(c.header + c.body));
        EXPECT_EQ(rec.pages, QList<QByteArray>{c.body}) << log().toStdString();
    }
}

// A chunk-size line is one or more hexadecimal digits, optional blanks, then nothing or ";" and an extension.
TEST_F(HttpResponseEnd, ChunkSizeLinesThatFollowTheGrammarAreRead)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"5\r\nhello\r\n0\r\n\r\n", "hello"},
        {"05 \r\nhello\r\n0\t\r\n\r\n", "hello"},
        {"5 \t;name=\"x y\"\r\nhello\r\n0 ; end\r\n\r\n", "hello"},
        {"a;x\r\n0123456789\r\n00\r\n\r\n", "0123456789"},
        {"A\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
    };
    for (const auto& [body, page] : cases) {
        SCOPED_TRACE(body.toStdString());
        play(HttpReply::response(200, body, {"Transfer-Encoding: chunked"}, /*withLength=*/false));
        EXPECT_EQ(rec.pages, QList<QByteArray>{page}) << log().toStdString();
    }
}

// Anything else in chunked framing makes the response a bad one, at once, whether or not the server closes.
TEST_F(HttpResponseEnd, BrokenChunkFramingIsABadResponse)
{
    const QByteArray cases[] = {
        "0x5\r\nhello\r\n0\r\n\r\n",
        "5x\r\nhello\r\n0\r\n\r\n",
        "5 5\r\nhello\r\n0\r\n\r\n",
        " 5\r\nhello\r\n0\r\n\r\n",
        "-5\r\nhello\r\n0\r\n\r\n",
        "+5\r\nhello\r\n0\r\n\r\n",
        "\r\nhello\r\n0\r\n\r\n",
        ";x\r\nhello\r\n0\r\n\r\n",
        "5\nhello\n0\n\n",
        "5\rhello\r\n0\r\n\r\n",
        "zz\r\nabc\r\n0\r\n\r\n",
        "3\r\nabcXY0\r\n\r\n",
        "fffffffffffffffffff\r\nabc\r\n0\r\n\r\n",
    };
    for (const QByteArray& body : cases) {
        SCOPED_TRACE(body.toStdString());
        HttpReply reply = HttpReply::response(200, body, {"Transfer-Encoding: chunked"}, /*withLength=*/false);
        reply.end = HttpReply::End::KeepOpen;
        play(reply);
        EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"OperationError Bad chunked body! 1", "Cancelled"}))
            << log().toStdString();
        EXPECT_TRUE(rec.pages.isEmpty());
        EXPECT_FALSE(rec.has(QStringLiteral("Download Complete!")));
    }
}

// The client asks for no coding and reads none but chunks: a body in another coding is refused, not delivered.
TEST_F(HttpResponseEnd, CodingsTheClientCannotReadEndTheRequest)
{
    struct Case
    {
        const char* name;
        QList<QByteArray> fields;
        QByteArray body;
        QString error; // empty: the page is delivered as it came
    };
    const QString transfer = QStringLiteral("Unsupported Transfer-Encoding!");
    const QString content = QStringLiteral("Unsupported Content-Encoding!");
    const QByteArray chunks = "3\r\nabc\r\n0\r\n\r\n";
    const Case cases[] = {
        {"gzip then chunked", {"Transfer-Encoding: gzip, chunked"}, chunks, transfer},
        {"gzip alone", {"Transfer-Encoding: gzip"}, "abc", transfer},
        {"gzip and chunked in two fields", {"Transfer-Encoding: gzip", "Transfer-Encoding: chunked"}, chunks, transfer},
        {"gzip content", {"Content-Encoding: gzip", "Content-Length: 3"}, "abc", content},
        {"br content in chunks", {"Transfer-Encoding: chunked", "Content-Encoding: br"}, chunks, content},
        {"content in two codings", {"Content-Encoding: identity, deflate", "Content-Length: 3"}, "abc", content},
        {"identity content", {"Content-Encoding: identity", "Content-Length: 3"}, "abc", {}},
        {"chunked in capitals", {"Transfer-Encoding: Chunked"}, chunks, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(HttpReply::response(200, c.body, c.fields, /*withLength=*/false));
        if (c.error.isEmpty()) {
            EXPECT_EQ(rec.pages, QList<QByteArray>{"abc"}) << log().toStdString();
            continue;
        }
        EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"OperationError " + c.error + " 1", "Cancelled"}))
            << log().toStdString();
        EXPECT_TRUE(rec.pages.isEmpty());
    }
    for (const QByteArray& request : server.requests)
        EXPECT_TRUE(request.contains("\r\nAccept-Encoding: identity\r\n")) << request.toStdString();
}
