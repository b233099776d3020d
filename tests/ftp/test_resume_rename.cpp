// Resumed uploads and downloads (RestartPutSingleFile, RestartGetSingleFile) and renames (StartRenameFile)
// against pyftpdlib in passive and active mode.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/wait.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Each test has a server, a local folder and the same content for whole and partial copies. The
// session is destroyed before the folder and the server it works with, because members go in
// reverse order of declaration.
class Resume : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString(); }

    // Logs on and runs `command` from the receiver; waits for its end and gives it.
    QString afterLogon(const std::function<void(FTPSessionClass&)>& command, FtpTestServer& srv)
    {
        session = makeFtpSession(srv.port());
        session->PassiveMode = GetParam();
        session->SetLocalDirectoryPathName(local.path() + "/");
        FTPSessionClass* raw = session.get();
        recorderOf(*session).onSuccess = [raw, command](const QString& message) {
            // The command's own success comes through this handler too. Without the check on the
            // message, "File Transfer Complete." would start the command again.
            if (message == "Logon Complete.")
                command(*raw);
        };
        session->Logon();
        // Two ends are expected, the log-on and the command. A text is returned for a missing end
        // because ASSERT macros can't be used in a function that returns a value.
        if (!waitForEnds(*session, 2, 20000))
            return "<no end>";
        return recorderOf(*session).lastEnd();
    }

    FtpTestServer server;
    QTemporaryDir local;
    std::shared_ptr<FTPSessionClass> session;
    const QByteArray content = randomBytes(50000, 5);
};

} // namespace

TEST_P(Resume, UploadContinuesTheServersPartialCopy)
{
    writeFile(local.filePath("cal.ics"), content);
    // The server holds the first 1000 bytes, so SIZE answers 1000, REST takes up that number, and
    // the remaining 49000 bytes complete the file.
    writeFile(server.root() + "/cal.ics", content.left(1000));
    const QString end = afterLogon(
        [](FTPSessionClass& s) {
            s.AddFileName("cal.ics");
            s.RestartPutSingleFile();
        },
        server);
    EXPECT_EQ(end, "File Transfer Complete.");
    EXPECT_EQ(readFile(server.root() + "/cal.ics"), content);
    EXPECT_TRUE(server.transcript().contains("SIZE cal.ics"));
    EXPECT_TRUE(server.transcript().contains("REST 1000"));
}

TEST_P(Resume, ServerCopyLargerThanTheLocalFileIsRefused)
{
    // Here the server has 50000 bytes and the local file only 2000, so there is no rest to send.
    // The command must stop after SIZE and leave the server's copy as it was.
    writeFile(local.filePath("cal.ics"), content.left(2000));
    writeFile(server.root() + "/cal.ics", content);
    const QString end = afterLogon(
        [](FTPSessionClass& s) {
            s.AddFileName("cal.ics");
            s.RestartPutSingleFile();
        },
        server);
    EXPECT_EQ(end, "Error: The server's size does not fit the local file: 213 50000");
    EXPECT_EQ(readFile(server.root() + "/cal.ics"), content);
    // The transcript is joined because contains on the list would match whole lines only, and
    // "REST" is always followed by a number.
    EXPECT_FALSE(server.transcript().join('|').contains("REST"));
}

TEST_P(Resume, DownloadAppendsToTheLocalPrefix)
{
    writeFile(server.root() + "/cal.ics", content);
    // For a download the offset comes from the local file: 1000 bytes are there, so the server is
    // asked to start at 1000.
    writeFile(local.filePath("cal.ics"), content.left(1000));
    const QString end = afterLogon(
        [](FTPSessionClass& s) {
            s.AddFileName("cal.ics");
            s.RestartGetSingleFile();
        },
        server);
    EXPECT_EQ(end, "File Transfer Complete.");
    EXPECT_EQ(readFile(local.filePath("cal.ics")), content);
    EXPECT_TRUE(server.transcript().contains("REST 1000"));
}

TEST_P(Resume, DownloadWithoutALocalFileSendsNothing)
{
    writeFile(server.root() + "/cal.ics", content);
    const QString end = afterLogon(
        [](FTPSessionClass& s) {
            s.AddFileName("cal.ics");
            s.RestartGetSingleFile();
        },
        server);
    // Without a local file there is nothing to append to. The command must end before REST and
    // must not leave an empty file behind.
    EXPECT_EQ(end, "Error writing local file: cal.ics");
    EXPECT_FALSE(QFileInfo::exists(local.filePath("cal.ics")));
    EXPECT_FALSE(server.transcript().join('|').contains("REST"));
}

TEST_P(Resume, TwoRenamesInOneSession)
{
    writeFile(server.root() + "/a.ics", "a");
    writeFile(server.root() + "/b.ics", "b");
    auto s = makeFtpSession(server.port());
    s->PassiveMode = GetParam();
    // Names are taken from the end of the list, the old name first and then the new one. So a.ics
    // becomes a2.ics, and after it b.ics becomes b2.ics.
    for (const char* name : {"b2.ics", "b.ics", "a2.ics", "a.ics"})
        s->AddFileName(name);
    s->StartRenameFile();
    ASSERT_TRUE(waitForEnds(*s));
    EXPECT_EQ(recorderOf(*s).successes, QStringList{"File Rename Complete."});
    EXPECT_EQ(treeOf(server.root()), (QMap<QString, QByteArray>{{"a2.ics", "a"}, {"b2.ics", "b"}}));
    EXPECT_EQ(shortTranscript(server.transcript()),
              withDataCommand({"USER tester", "PASS secret", "DATA", "TYPE I", "RNFR a.ics", "RNTO a2.ics", "DATA",
                               "TYPE I", "RNFR b.ics", "RNTO b2.ics", "QUIT"},
                              GetParam()));
}

TEST_P(Resume, RefusedRenameIsAnError)
{
    FtpTestServer::Options options;
    // RNFR is still accepted, so the rename fails in its second half, where the new name is sent.
    options.overrides["RNTO"] = "553 Not allowed.";
    FtpTestServer refusing(options);
    ASSERT_TRUE(refusing.isRunning());
    writeFile(refusing.root() + "/a.ics", "a");
    auto s = makeFtpSession(refusing.port());
    s->PassiveMode = GetParam();
    // The new name is added first, because the last name added is taken as the old one.
    s->AddFileName("a2.ics");
    s->AddFileName("a.ics");
    s->StartRenameFile();
    ASSERT_TRUE(waitForEnds(*s));
    EXPECT_TRUE(recorderOf(*s).lastEnd().startsWith("Error: 553 Not allowed."))
        << recorderOf(*s).lastEnd().toStdString();
    EXPECT_EQ(recorderOf(*s).successes, QStringList());
}

INSTANTIATE_TEST_SUITE_P(Modes, Resume, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });
