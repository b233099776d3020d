// A response whose connection the server resets, against a scripted server that ends it with a real RST: a body
// whose end only the close marks fails, as a page and as a file; one whose framing says it is complete stands.
#include "platform/http/basic_http.h"
#include "support/ftp_helpers.h"
#include "support/http_recorder.h"
#include "support/scripted_http_server.h"
#include "support/wait.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::HttpRecorder;
using testsupport::HttpReply;

namespace {

const QByteArray kCloseDelimited = "HTTP/1.0 200 OK\r\nContent-Type: text/calendar\r\n\r\nBEGIN:VCALENDAR";
const QByteArray kWithLength =
    "HTTP/1.1 200 OK\r\nContent-Type: text/calendar\r\nContent-Length: 15\r\n\r\nBEGIN:VCALENDAR";

struct Case
{
    const char* name;
    QByteArray reply;
    HttpReply::End end;
    bool delivered; // the body is handed over as the page or the file; otherwise TCPError 102 then Cancelled
};

const Case kCases[] = {
    {"close-delimited body, reset", kCloseDelimited, HttpReply::End::Reset, false},
    {"close-delimited body, orderly close", kCloseDelimited, HttpReply::End::Close, true},
    {"body of its announced length, reset", kWithLength, HttpReply::End::Reset, true},
};

} // namespace

TEST(HttpConnectionReset, CloseDelimitedBodyCutByAResetIsNeitherPageNorFile)
{
    for (const bool toFile : {false, true}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (toFile ? ", to a file" : ", as a page"));
            testsupport::ScriptedHttpServer server;
            QTemporaryDir dir;
            const QString target = dir.filePath("cal.ics");
            testsupport::writeFile(target, "old");
            platform::BasicHTTP http;
            HttpRecorder rec(http);
            server.replies.push_back(HttpReply::raw(c.reply, c.end));
            if (toFile)
                http.Download(server.url("/cal.ics"), platform::FolderItem(target));
            else
                http.Get(server.url("/cal.ics"));
            ASSERT_TRUE(testsupport::waitUntil([&] { return rec.ended(); }, 10000)) << rec.log.join('|').toStdString();
            const QString log = rec.log.join('|');
            if (c.delivered) {
                EXPECT_FALSE(rec.has("Cancelled")) << log.toStdString();
                if (toFile)
                    EXPECT_EQ(testsupport::readFile(target), QByteArray("BEGIN:VCALENDAR"));
                else
                    EXPECT_EQ(rec.pages, QList<QByteArray>{"BEGIN:VCALENDAR"});
            } else {
                EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"TCPError 102", "Cancelled"}))
                    << log.toStdString();
                EXPECT_TRUE(rec.pages.isEmpty());
                EXPECT_FALSE(rec.has("FileReceived"));
                EXPECT_EQ(testsupport::readFile(target), QByteArray("old"));
            }
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cal.ics"});
        }
    }
}
