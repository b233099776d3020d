// Full-session uploads (StartPutFile) against a real pyftpdlib server, in passive and in active mode.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/wait.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace testsupport;

namespace {

// Tests of the fixture write files into a local folder, take a configured session from session(),
// start it and wait for its recorded end, then check the recorder, the server's files and its
// command transcript. Server and local folder last for one test, so cases looped inside a test
// share them and use different file names, each with a new session. The encoding test stands
// outside the fixture because it builds one server per encoding.
class Upload : public ::testing::TestWithParam<bool>
{
protected:
    // A fatal failure here keeps the test body from running against a server that is not up.
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString(); }

    // The session comes back configured but not started, so a test can still add names or change
    // the chunk size. Without a folder argument the files land in the server's root.
    std::shared_ptr<FTPSessionClass> session(const QString& serverFolder = QString())
    {
        auto s = makeFtpSession(server.port());
        s->PassiveMode = GetParam();
        s->SetLocalDirectoryPathName(local.path() + "/");
        s->SetServerDirectoryPathName(serverFolder);
        return s;
    }

    FtpTestServer server;
    QTemporaryDir local;
};

} // namespace

TEST_P(Upload, FilesOfEverySizeArriveByteForByte)
{
    struct Case
    {
        const char* name;
        qint64 size;
        qint64 chunk;
    };
    // The sizes sit around the chunk boundaries: nothing, less than one chunk, exactly two (4096 =
    // 2 * 2048), 150 full chunks with 5 bytes over, and 80 large chunks.
    const Case cases[] = {{"empty.ics", 0, 2048},
                          {"one.ics", 1, 2048},
                          {"exact.ics", 4096, 2048},
                          {"many.ics", 300 * 1024 + 5, 2048},
                          {"big.ics", 5 * 1024 * 1024, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray content = randomBytes(c.size);
        writeFile(local.filePath(c.name), content);
        auto s = session();
        s->SendBufferSize = c.chunk;
        s->AddFileName(c.name);
        s->StartPutFile();
        ASSERT_TRUE(waitForEnds(*s, 1, 60000));
        RecordingStatus& rec = recorderOf(*s);
        EXPECT_EQ(rec.successes, QStringList{"File Transfer Complete."});
        EXPECT_TRUE(rec.errors.isEmpty()) << rec.errors.join("|").toStdString();
        EXPECT_EQ(readFile(server.root() + "/" + c.name), content);
        // One progress report per chunk sent, then the size once more at the end of the file.
        std::vector<qint64> progress;
        // The bound lets the last, partial chunk in, and min() cuts it to the file's size. For
        // 4096 bytes this gives 2048, 4096, then the closing 4096; for 1 byte it gives 1, 1; for
        // an empty file the loop adds nothing and only the closing 0 remains.
        for (qint64 sent = c.chunk; sent < c.size + c.chunk; sent += c.chunk)
            progress.push_back(std::min(sent, c.size));
        progress.push_back(c.size);
        EXPECT_EQ(rec.progress, progress);
        EXPECT_TRUE(s->HasEnded());
        EXPECT_EQ(s->CommandSocket, nullptr);
    }
}

TEST_P(Upload, TwoFilesGoLastAddedFirstIntoTheServerFolder)
{
    QDir(server.root()).mkdir("cal");
    writeFile(local.filePath("a.ics"), "first");
    writeFile(local.filePath("b.ics"), "second");
    auto s = session("cal");
    // Read before the start, to be compared with the port after both transfers.
    const int firstPort = s->DataPort;
    s->AddFileName("a.ics");
    s->AddFileName("b.ics");
    s->StartPutFile();
    ASSERT_TRUE(waitForEnds(*s));
    // Success is reported once for the whole session, not once per file.
    EXPECT_EQ(recorderOf(*s).successes, QStringList{"File Transfer Complete."});
    EXPECT_EQ(readFile(server.root() + "/cal/a.ics"), "first");
    EXPECT_EQ(readFile(server.root() + "/cal/b.ics"), "second");

    // Log-on, folder change and binary type are sent once; each file then needs its own data
    // connection command before its STOR.
    QStringList expected = {"USER tester", "PASS secret", "CWD cal", "TYPE I"};
    QStringList transcript = server.transcript();
    // The arguments of PORT hold an address and a port that differ between runs, so only the verb
    // is compared.
    for (QString& line : transcript)
        if (line.startsWith("PORT "))
            line = "PORT";
    if (GetParam())
        expected << "PASV"
                 << "STOR b.ics"
                 << "PASV"
                 << "STOR a.ics"
                 << "QUIT";
    else
        expected << "PORT"
                 << "STOR b.ics"
                 << "PORT"
                 << "STOR a.ics"
                 << "QUIT";
    EXPECT_EQ(transcript, expected);
    if (!GetParam())
        EXPECT_NE(s->DataPort, firstPort) << "the data port moves on between files in active mode";
    else
        EXPECT_EQ(s->DataPort, firstPort);
}

TEST_P(Upload, ReceiverSeesEveryStepOnceAndNeverThePassword)
{
    writeFile(local.filePath("c.ics"), "x");
    auto s = session();
    s->AddFileName("c.ics");
    s->StartPutFile();
    ASSERT_TRUE(waitForEnds(*s));
    // Events still queued are delivered first, so that a second end report would be counted below.
    drainEvents();
    RecordingStatus& rec = recorderOf(*s);
    EXPECT_EQ(rec.ends(), 1);
    // The log-on step is shown by its bare verb, which proves that it was reported at all before
    // the loop looks for the password.
    EXPECT_TRUE(rec.responses.contains("PASS"));
    for (const QString& text : rec.responses + rec.statuses)
        EXPECT_FALSE(text.contains("secret")) << text.toStdString();
    EXPECT_EQ(rec.statuses.first(), "Start Put File Sequence");
    EXPECT_EQ(rec.responses.first(), "");
    EXPECT_TRUE(rec.statuses.contains("Send file c.ics"));
    EXPECT_TRUE(rec.statuses.contains("FTP Session Complete."));
}

// The local file is opened before STOR goes: one that cannot be opened fails the upload before the server's file is
// touched, and the server keeps what it held.
TEST_P(Upload, ALocalFileThatCannotBeOpenedFailsBeforeTheServersFileIsTouched)
{
    const struct
    {
        const char* name;
        bool folderInItsPlace; // else the file is gone
    } cases[] = {{"gone.ics", false}, {"folder.ics", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // The server's copy exists beforehand because a STOR would replace it, which makes even an
        // empty upload visible.
        writeFile(server.root() + "/" + name, "published before");
        // A folder of that name exists but cannot be opened as a file; in the other case nothing
        // is created locally.
        if (c.folderInItsPlace)
            QDir(local.path()).mkdir(name);
        auto s = session();
        s->AddFileName(name);
        s->StartPutFile();
        ASSERT_TRUE(waitForEnds(*s, 1));
        RecordingStatus& rec = recorderOf(*s);
        EXPECT_EQ(rec.errors, QStringList{"Cannot open file: " + name});
        // The transcript runs on across both cases, but the names differ, so this looks at the
        // current case alone.
        EXPECT_FALSE(server.transcript().contains("STOR " + name)) << server.transcript().join("|").toStdString();
        EXPECT_EQ(readFile(server.root() + "/" + name), "published before");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Upload, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

// A non-ASCII file name under each server encoding the configuration offers: the server decodes the command
// in its encoding and stores the name it meant.
TEST(UploadEncoding, NonAsciiNameArrivesUnderEachServerEncoding)
{
    // Both members must name the same character set, one for the server's codec and one for the
    // session.
    struct Case
    {
        const char* python;
        platform::TextEncoding encoding;
    };
    const Case cases[] = {{"latin-1", platform::TextEncoding::IsoLatin1()},
                          {"cp1252", platform::TextEncoding::WindowsLatin1()},
                          {"mac-roman", platform::TextEncoding::MacRoman()},
                          {"utf8", platform::TextEncoding::UTF8()}};
    // The accented letter exists in all four sets but with different bytes: E9 in Latin-1 and
    // cp1252, 8E in Mac Roman, C3 A9 in UTF-8. A hex escape takes in every hex digit after it, so
    // a letter from a to f may not directly follow one in this literal.
    const QString name = QString::fromUtf8("Caf\xC3\xA9 \xC3\xA9t\xC3\xA9.ics");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.python);
        FtpTestServer::Options options;
        options.encoding = c.python;
        // The encoding is an option given at construction, hence a new server for each case.
        FtpTestServer server(options);
        ASSERT_TRUE(server.isRunning());
        QTemporaryDir local;
        writeFile(local.filePath(name), "accents");
        auto s = makeFtpSession(server.port());
        s->SetServerEncoding(c.encoding);
        // The full path of the file is given here, in place of a local folder and an added name.
        s->SetLocalFolderItem(local.filePath(name));
        s->StartPutFile();
        ASSERT_TRUE(waitForEnds(*s));
        EXPECT_EQ(recorderOf(*s).successes, QStringList{"File Transfer Complete."});
        EXPECT_EQ(readFile(server.root() + "/" + name), "accents");
    }
}
