// The HTTP client's file modes against a scripted server: downloads written in pieces, a download that fails
// leaving the old file alone, resuming, and grab mode's choice between page and file.
#include "platform/http/basic_http.h"
#include "support/ftp_helpers.h"
#include "support/http_recorder.h"
#include "support/scripted_http_server.h"
#include "support/wait.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::BasicHTTP;
using platform::FolderItem;
using testsupport::HttpRecorder;
using testsupport::HttpReply;
using testsupport::ScriptedHttpServer;
using testsupport::waitUntil;

namespace {

class HttpFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ScriptedHttpServer server;
    BasicHTTP http;
    HttpRecorder rec{http};

    FolderItem item(const QString& name) const { return FolderItem(dir.filePath(name)); }
    void waitEnd()
    {
        ASSERT_TRUE(waitUntil([&] { return rec.ended(); }, 20000)) << rec.log.join('|').toStdString();
    }
    // The names in the folder: no temporary file may stay behind.
    QStringList names() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

TEST_F(HttpFiles, DownloadWritesInBufferSizedPiecesAndReportsTheLastWriteAsReceived)
{
    // 100000 bytes in pieces of 20000, each sent once the client has taken the one before: the buffer is
    // written at 40000 and 80000 bytes (each time at least 32768), and the rest when the whole has arrived.
    const QByteArray body = testsupport::randomBytes(100000);
    HttpReply reply;
    reply.pieces = {"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n"};
    for (int i = 0; i < 5; ++i)
        reply.pieces.append(body.mid(i * 20000, 20000));
    reply.stepwise = true;
    server.replies.push_back(reply);
    auto progress = http.DataProgress;
    http.DataProgress = [&](qint64 a, qint64 b, qint64 c) {
        progress(a, b, c);
        server.release();
    };
    http.GotHeaders = [&](int, const platform::HTTPHeaders&, bool, bool) { server.release(); };
    http.Download(server.url("/data.bin"), item("data.bin"));
    waitEnd();
    EXPECT_EQ(rec.log.mid(4), (QStringList{"Data 20000/100000/20000", "Data 40000/100000/20000", "FileUpdated 0",
                                           "Data 60000/100000/20000", "Data 80000/100000/20000", "FileUpdated 0",
                                           "Data 100000/100000/20000", "Download Complete!",
                                           "FileReceived application/octet-stream data.bin 0"}));
    EXPECT_EQ(testsupport::readFile(dir.filePath("data.bin")), body);
    EXPECT_EQ(names(), QStringList{"data.bin"});
}

TEST_F(HttpFiles, LargeDownloadArrivingAtOnceIsWrittenWhole)
{
    const QByteArray body = testsupport::randomBytes(100000);
    server.replies.push_back(HttpReply::response(200, body, {"Content-Type: application/octet-stream"}));
    http.Download(server.url("/data.bin"), item("data.bin"));
    waitEnd();
    EXPECT_EQ(rec.log.last(), QStringLiteral("FileReceived application/octet-stream data.bin 0"));
    EXPECT_EQ(testsupport::readFile(dir.filePath("data.bin")), body);
    EXPECT_EQ(names(), QStringList{"data.bin"});
}

TEST_F(HttpFiles, FailedDownloadLeavesTheOldFileAndNoTemporaryFile)
{
    testsupport::writeFile(dir.filePath("data.bin"), "old");
    server.replies.push_back(
        HttpReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(40000, 'n')));
    http.Download(server.url("/data.bin"), item("data.bin"));
    waitEnd();
    EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"TCPError 102", "Cancelled"}));
    EXPECT_EQ(testsupport::readFile(dir.filePath("data.bin")), QByteArray("old"));
    EXPECT_EQ(names(), QStringList{"data.bin"});
}

// A chunked download is stored as it came; it is complete at the blank line after its size-0 chunk whether or
// not the server closes, and cut short without it.
TEST_F(HttpFiles, ChunkedDownloadEndsWhereItsChunksSay)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        HttpReply::End end;
        QByteArray file; // empty: the download fails, the old file stays
    };
    const QByteArray whole = "3\r\nabc\r\n0\r\nX-T: 1\r\n\r\n";
    const Case cases[] = {
        {"whole, kept open", whole, HttpReply::End::KeepOpen, whole},
        {"whole, then more, closed", whole + "junk", HttpReply::End::Close, whole},
        {"cut before the size-0 chunk", "3\r\nabc\r\n", HttpReply::End::Close, {}},
    };
    http.TimeoutMs = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(dir.filePath("data.bin"), "old");
        HttpReply reply = HttpReply::response(200, c.body, {"Transfer-Encoding: chunked"}, /*withLength=*/false);
        reply.end = c.end;
        server.replies.push_back(reply);
        rec.log.clear();
        http.Download(server.url("/data.bin"), item("data.bin"));
        waitEnd();
        if (c.file.isEmpty()) {
            EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"TCPError 102", "Cancelled"}));
            EXPECT_EQ(testsupport::readFile(dir.filePath("data.bin")), QByteArray("old"));
        } else {
            EXPECT_TRUE(rec.has("FileReceived")) << rec.log.join('|').toStdString();
            EXPECT_EQ(testsupport::readFile(dir.filePath("data.bin")), c.file);
        }
        EXPECT_EQ(names(), QStringList{"data.bin"});
    }
}

// A symbolic link at the target's name, pointing out of the folder: a new download replaces the link itself by the
// file; a resume, which appends in place, refuses it. What the link points to is never written.
TEST_F(HttpFiles, LinkAtTheTargetsNameIsReplacedOrRefusedNeverWrittenThrough)
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("outside.bin");
    testsupport::writeFile(outside, "the user's own file");
    const QString link = dir.filePath("data.bin");
    ASSERT_TRUE(QFile::link(outside, link));

    server.replies.push_back(HttpReply::response(206, "more", {"Content-Range: bytes 19-22/23"}));
    http.Resume(server.url("/data.bin"), item("data.bin"));
    waitEnd();
    EXPECT_TRUE(rec.has("OperationError Unable to write to file!")) << rec.log.join('|').toStdString();
    EXPECT_FALSE(rec.has("FileReceived"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    rec.log.clear();
    server.replies.push_back(HttpReply::response(200, "downloaded", {"Content-Type: application/octet-stream"}));
    http.Download(server.url("/data.bin"), item("data.bin"));
    waitEnd();
    EXPECT_TRUE(rec.has("FileReceived")) << rec.log.join('|').toStdString();
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testsupport::readFile(link), QByteArray("downloaded"));
    EXPECT_EQ(testsupport::readFile(outside), QByteArray("the user's own file"));
    EXPECT_EQ(names(), QStringList{"data.bin"});
}

TEST_F(HttpFiles, DownloadWithoutLengthCompletesAtTheClose)
{
    server.replies.push_back(HttpReply::raw("HTTP/1.0 200 OK\r\n\r\n0123456789"));
    http.Download(server.url("/n"), item("n.txt"));
    waitEnd();
    EXPECT_EQ(testsupport::readFile(dir.filePath("n.txt")), QByteArray("0123456789"));
    EXPECT_EQ(rec.log.mid(rec.log.size() - 3),
              (QStringList{"FileUpdated 1", "Download Complete!", "FileReceived  n.txt 0"}));
}

TEST_F(HttpFiles, ResumeAppendsThePartialContent)
{
    const QByteArray whole = testsupport::randomBytes(1500);
    testsupport::writeFile(dir.filePath("r.bin"), whole.left(1000));
    server.replies.push_back(HttpReply::response(206, whole.mid(1000), {"Content-Range: bytes 1000-1499/1500"}));
    http.Resume(server.url("/r.bin"), item("r.bin"));
    waitEnd();
    EXPECT_TRUE(server.requests[0].contains("\r\nRange: bytes=1000-\r\n"));
    EXPECT_EQ(http.Size, 1500); // the announced 500 plus the 1000 bytes already there
    EXPECT_EQ(testsupport::readFile(dir.filePath("r.bin")), whole);
    EXPECT_TRUE(rec.has("FileReceived"));

    // The byte range belonged to that download: a later page request asks for the whole resource.
    server.replies.push_back(HttpReply::response(200, "page"));
    rec.log.clear();
    http.Get(server.url("/p"));
    waitEnd();
    EXPECT_FALSE(server.requests[1].contains("Range"));
}

TEST_F(HttpFiles, ResumeRefusedByTheServerLeavesTheFile)
{
    testsupport::writeFile(dir.filePath("r.bin"), QByteArray(1000, 'a'));
    server.replies.push_back(HttpReply::response(200, QByteArray(1500, 'b')));
    http.Resume(server.url("/r.bin"), item("r.bin"));
    waitEnd();
    EXPECT_EQ(rec.log.mid(rec.log.size() - 2),
              (QStringList{"OperationError Server Doesn't Support Resuming 1", "Cancelled"}));
    EXPECT_EQ(testsupport::readFile(dir.filePath("r.bin")), QByteArray(1000, 'a'));
}

TEST_F(HttpFiles, GrabDeliversTextAsAPageAndAnythingElseAsAFile)
{
    server.replies.push_back(HttpReply::response(200, "<p>", {"Content-Type: text/html; charset=utf-8"}));
    http.Grab(server.url("/t"), item("t.html"));
    waitEnd();
    EXPECT_EQ(rec.log.last(), QStringLiteral("Page text/html 1"));
    EXPECT_EQ(rec.page, QByteArray("<p>"));
    EXPECT_FALSE(QFile::exists(dir.filePath("t.html")));

    server.replies.push_back(HttpReply::response(200, "\x89PNG", {"Content-Type: image/png"}));
    rec.log.clear();
    http.Grab(server.url("/i"), item("i.png"));
    waitEnd();
    EXPECT_EQ(rec.log.last(), QStringLiteral("FileReceived image/png i.png 1"));
    EXPECT_EQ(testsupport::readFile(dir.filePath("i.png")), QByteArray("\x89PNG"));
}

TEST_F(HttpFiles, UnwritableTargetEndsTheDownload)
{
    server.replies.push_back(HttpReply::response(200, "data"));
    http.Download(server.url("/d"), FolderItem(dir.filePath("missing-folder/d.bin")));
    waitEnd();
    EXPECT_EQ(rec.log.mid(rec.log.size() - 2), (QStringList{"OperationError Unable to write to file! 0", "Cancelled"}));
}
