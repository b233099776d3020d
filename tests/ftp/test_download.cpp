// Downloads against pyftpdlib in passive and active mode: files (StartGetFile, GetSingleFile) and folder trees
// (StartGetDir, GetDir), byte for byte; refused and broken transfers never leave a file under the final name.
#include "ftp/ftp_command_socket.h"
#include "ftp/ftp_data_socket.h"
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Checks downloads by comparing the local folder with the server's files, and makes sure that a
// failed one leaves earlier local files as they were. The fixture seeds a server tree and a
// temporary local folder, and its tests run in passive and active mode; the later tests use a
// scripted server for cut connections and odd replies. A test names the files or folder, starts
// the command, waits for the expected ends and compares whole trees, so a stray or temporary file
// would show as well. In open sessions the success callback starts the next command.
class Download : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        // The server tree /pub/cal: two files, a subfolder with a file and a deeper binary, an empty folder.
        QDir(server.root()).mkpath("pub/cal/sub/deep");
        // An empty folder has no file whose download could create it, so the walk must make it by
        // itself. The empty .hidden below depends on the listing including dot names.
        QDir(server.root()).mkpath("pub/cal/empty");
        writeFile(server.root() + "/pub/cal/a.ics", "A");
        writeFile(server.root() + "/pub/cal/.hidden", "");
        writeFile(server.root() + "/pub/cal/sub/b.ics", randomBytes(3000, 2));
        writeFile(server.root() + "/pub/cal/sub/deep/c.bin", randomBytes(200000, 3));
    }

    std::shared_ptr<FTPSessionClass> session(const QString& serverFolder, const QString& localFolder)
    {
        auto s = makeFtpSession(server.port());
        s->PassiveMode = GetParam();
        s->SetServerDirectoryPathName(serverFolder);
        s->SetLocalDirectoryPathName(localFolder + "/");
        return s;
    }

    FtpTestServer server;
    QTemporaryDir local;
};

} // namespace

// Covers an empty file, a single byte and 3 MiB. The old one.bin is longer than the new one, so
// bytes left over from it would show; the result must be just "1". The names are fetched last
// added first, big.bin before zero.bin.
TEST_P(Download, FilesOfEverySizeArriveByteForByteOverAnOldCopy)
{
    const QByteArray big = randomBytes(3 * 1024 * 1024, 9);
    writeFile(server.root() + "/zero.bin", "");
    writeFile(server.root() + "/one.bin", "1");
    writeFile(server.root() + "/big.bin", big);
    writeFile(local.filePath("one.bin"), "an older, longer copy");
    auto s = session("", local.path());
    for (const char* name : {"zero.bin", "one.bin", "big.bin"})
        s->AddFileName(name);
    s->StartGetFile();
    ASSERT_TRUE(waitForEnds(*s, 1, 60000));
    EXPECT_EQ(recorderOf(*s).successes, QStringList{"File Transfer Complete."})
        << recorderOf(*s).lastEnd().toStdString();
    EXPECT_EQ(treeOf(local.path()), (QMap<QString, QByteArray>{{"zero.bin", ""}, {"one.bin", "1"}, {"big.bin", big}}));
    EXPECT_EQ(shortTranscript(server.transcript()),
              withDataCommand({"USER tester", "PASS secret", "DATA", "TYPE I", "RETR big.bin", "DATA", "TYPE I",
                               "RETR one.bin", "DATA", "TYPE I", "RETR zero.bin", "QUIT"},
                              GetParam()));
}

// The name exists locally but not on the server, so the download is refused. The local copy must
// keep its text, which it would lose if the target were emptied before the server agreed.
TEST_P(Download, RefusedFileLeavesTheLocalCopyUntouched)
{
    writeFile(local.filePath("cal.ics"), "my copy");
    auto s = session("", local.path());
    s->AddFileName("cal.ics"); // not on the server
    s->StartGetFile();
    ASSERT_TRUE(waitForEnds(*s));
    EXPECT_TRUE(recorderOf(*s).lastEnd().startsWith("Error: 550")) << recorderOf(*s).lastEnd().toStdString();
    EXPECT_EQ(treeOf(local.path()), (QMap<QString, QByteArray>{{"cal.ics", "my copy"}}));
}

// From inner/ the name would lead to escape.ics one level up, so the comparison covers the parent
// folder, which may hold nothing but the empty inner/. The absence of RETR shows that the name is
// refused before the file is requested.
TEST_P(Download, UnsafeNameIsRefusedWithoutTouchingTheDisk)
{
    auto s = session("", local.path() + "/inner");
    QDir(local.path()).mkdir("inner");
    s->AddFileName("../escape.ics");
    s->StartGetFile();
    ASSERT_TRUE(waitForEnds(*s));
    EXPECT_EQ(recorderOf(*s).lastEnd(), "Error writing local file: ../escape.ics");
    EXPECT_EQ(treeOf(local.path()), (QMap<QString, QByteArray>{{"inner/", ""}}));
    EXPECT_FALSE(server.transcript().join('|').contains("RETR"));
}

// ChangeDir comes first, as the names are bare and the server looks them up in its current folder.
// One GetSingleFile takes the last name, .hidden, and a.ics stays in the list. The three ends are
// logon, folder change and download.
TEST_P(Download, OpenSessionFetchesOneNamePerCommand)
{
    auto s = session("/pub/cal", local.path());
    FTPSessionClass* raw = s.get();
    recorderOf(*s).onSuccess = [raw](const QString& message) {
        if (message == "Logon Complete.")
            raw->ChangeDir();
        else if (message == "Directory Change Complete.") {
            raw->AddFileName("a.ics");
            raw->AddFileName(".hidden");
            raw->GetSingleFile();
        }
    };
    s->Logon();
    ASSERT_TRUE(waitForEnds(*s, 3));
    EXPECT_EQ(recorderOf(*s).lastEnd(), "File Transfer Complete.");
    EXPECT_EQ(treeOf(local.path()), (QMap<QString, QByteArray>{{".hidden", ""}}));
    EXPECT_EQ(s->Files, QStringList{"a.ics"});
    ASSERT_NE(s->CommandSocket, nullptr);
    EXPECT_TRUE(s->CommandSocket->IsConnected());
}

// The walk creates cal inside the local folder and fills it. Just the first eight commands and the
// final QUIT are pinned; the tree comparison covers the rest, whatever the order of the files.
TEST_P(Download, TreeIsMirroredInAFolderOfItsName)
{
    auto s = session("/pub/cal", local.path());
    s->StartGetDir();
    ASSERT_TRUE(waitForEnds(*s, 1, 30000));
    EXPECT_EQ(recorderOf(*s).successes, QStringList{"Directory Transfer Complete."})
        << recorderOf(*s).lastEnd().toStdString();
    EXPECT_EQ(treeOf(local.filePath("cal")), treeOf(server.root() + "/pub/cal"));
    const QStringList run = shortTranscript(server.transcript());
    EXPECT_EQ(run.mid(0, 8), withDataCommand({"USER tester", "PASS secret", "TYPE A", "DATA", "CWD /pub/cal", "PWD",
                                              "LIST -a", "TYPE I"},
                                             GetParam()));
    EXPECT_EQ(run.last(), "QUIT");
}

// GetDir needs no ChangeDir before it, as it goes to the server folder itself. The callback then
// asks for the working directory, which shows where the walk left the session; the local folder
// has moved down to cal/.
TEST_P(Download, OpenSessionMirrorsTheTreeAndStaysOpen)
{
    auto s = session("/pub/cal", local.path());
    FTPSessionClass* raw = s.get();
    recorderOf(*s).onSuccess = [raw](const QString& message) {
        if (message == "Logon Complete.")
            raw->GetDir();
        else if (message == "Directory Transfer Complete.")
            raw->GetWorkingDir();
    };
    s->Logon();
    ASSERT_TRUE(waitForEnds(*s, 3, 30000));
    EXPECT_EQ(recorderOf(*s).successes, (QStringList{"Logon Complete.", "Directory Transfer Complete.",
                                                     "The working directory has been transferred."}))
        << recorderOf(*s).lastEnd().toStdString();
    EXPECT_EQ(treeOf(local.filePath("cal")), treeOf(server.root() + "/pub/cal"));
    EXPECT_EQ(s->CurrentWorkingDirectory, "/pub") << "the walk leaves its top folder by CDUP";
    EXPECT_EQ(s->GetLocalDirectoryPathName(), local.filePath("cal") + "/");
    EXPECT_FALSE(server.transcript().contains("TYPE A"));
}

// Both sides hold an escape.ics with different text, so an overwritten local one would be noticed.
// The walk has created target/cal/ by the time it refuses the listing, so that empty folder is
// part of the expected result.
TEST_P(Download, HostileListingWritesNothingOutsideTheTarget)
{
    FtpTestServer::Options options;
    options.hostileNames = true;
    FtpTestServer hostile(options);
    ASSERT_TRUE(hostile.isRunning());
    QDir(hostile.root()).mkpath("cal");
    writeFile(hostile.root() + "/cal/a.ics", "A");
    writeFile(hostile.root() + "/escape.ics", "server side");
    QDir(local.path()).mkdir("target");
    writeFile(local.filePath("escape.ics"), "keep");
    auto s = makeFtpSession(hostile.port());
    s->PassiveMode = GetParam();
    s->SetServerDirectoryPathName("/cal");
    s->SetLocalDirectoryPathName(local.filePath("target") + "/");
    s->StartGetDir();
    ASSERT_TRUE(waitForEnds(*s, 1, 20000));
    EXPECT_TRUE(recorderOf(*s).lastEnd().startsWith("Error: The listing of \"/cal\" holds the unsafe name"))
        << recorderOf(*s).lastEnd().toStdString();
    EXPECT_EQ(treeOf(local.path()),
              (QMap<QString, QByteArray>{{"escape.ics", "keep"}, {"target/", ""}, {"target/cal/", ""}}));
    EXPECT_FALSE(hostile.transcript().join('|').contains("RETR"));
}

INSTANTIATE_TEST_SUITE_P(Modes, Download, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST(DownloadFaults, ConnectionCutMidFileLeavesNoFileUnderTheFinalName)
{
    ScriptedFtpServer server;
    server.retrData = QByteArray(100000, 'x');
    server.retrCut = true;
    QTemporaryDir local;
    auto s = makeFtpSession(server.port());
    s->SetLocalDirectoryPathName(local.path() + "/");
    s->AddFileName("cal.ics");
    s->StartGetFile();
    ASSERT_TRUE(waitForEnds(*s));
    // Any other ending is accepted; what matters is that the cut is not reported as a completion
    // and leaves nothing on the disk.
    EXPECT_NE(recorderOf(*s).lastEnd(), "File Transfer Complete.");
    EXPECT_EQ(treeOf(local.path()), (QMap<QString, QByteArray>{})) << "neither the file nor a temporary one";
}

TEST(DownloadFaults, OpenTreeDownloadEndsWhenTheServerNamesItsFolderOtherwise)
{
    // A server that reports "/top" for the folder the walk knows as "top", and accepts CDUP everywhere: the walk
    // ends at the first lookup instead of climbing on towards the root.
    ScriptedFtpServer server;
    server.replies["PWD"] = "257 \"/top\" is the current directory.\r\n";
    server.listing = "-rw-r--r--   1 web web 1 Jan 15 10:31 a.ics\r\n";
    QTemporaryDir local;
    auto s = makeFtpSession(server.port());
    s->SetServerDirectoryPathName("top");
    s->SetLocalDirectoryPathName(local.path() + "/");
    FTPSessionClass* raw = s.get();
    recorderOf(*s).onSuccess = [raw](const QString& message) {
        if (message == "Logon Complete.")
            raw->GetDir();
    };
    s->Logon();
    ASSERT_TRUE(waitForEnds(*s, 2));
    EXPECT_TRUE(recorderOf(*s).lastEnd().startsWith("Error: The server reported the folder \"/top\""))
        << recorderOf(*s).lastEnd().toStdString();
    EXPECT_FALSE(server.commands.contains("CDUP"));
    EXPECT_FALSE(server.commands.join('|').contains("RETR"));
}

TEST(DownloadFaults, FileItemNamesTheDownloadTargetOfTheDownloadTypesOnly)
{
    // A GetSingleFile whose PASV is never answered keeps its run open, so a failure of the data socket is reported.
    ScriptedFtpServer server;
    server.replies["PASV"] = "";
    QTemporaryDir local;
    QDir(local.path()).mkdir("other");
    const QString target = local.filePath("other/x.ics");
    auto s = makeFtpSession(server.port());
    FTPSessionClass* raw = s.get();
    recorderOf(*s).onSuccess = [raw](const QString& message) {
        if (message == "Logon Complete.")
            raw->GetSingleFile();
    };
    s->Logon();
    // Once PASV has arrived the run is open and waiting, so the data socket can be driven by hand
    // from here on.
    ASSERT_TRUE(waitUntil([&] { return server.commands.contains("PASV"); }));
    FTPDataSocket& data = *s->DataSocket;

    struct Case
    {
        const char* type;
        bool writes;
    };
    // For the first four types, setting the item prepares a new file and the commit puts it in
    // place of the old one. The other three must leave the target alone, the restarted download
    // too, since it builds on the bytes already there.
    for (const Case& c :
         {Case{"GetFile", true}, Case{"GetSingleFile", true}, Case{"GetDir", true}, Case{"GetDirImmediate", true},
          Case{"RestartGetSingleFile", false}, Case{"PutSingleFile", false}, Case{"DeleteFile", false}}) {
        SCOPED_TRACE(c.type);
        // Written again for each type, because a committed download leaves the target empty: no
        // data has arrived for it.
        writeFile(target, "old");
        s->FTPSessionType = c.type;
        data.SetFileFolderItem(target);
        EXPECT_EQ(data.GetFileName(), "x.ics");
        EXPECT_EQ(data.FileFolderItem, target);
        EXPECT_EQ(readFile(target), "old") << "the old file stays until the download is complete";
        ASSERT_TRUE(data.CommitDownload());
        EXPECT_EQ(readFile(target), c.writes ? QByteArray() : QByteArray("old"));
        EXPECT_EQ(QDir(local.filePath("other")).entryList(QDir::Files | QDir::Hidden), QStringList{"x.ics"})
            << "no temporary file is left";
    }
    EXPECT_EQ(recorderOf(*s).errors, QStringList());

    // The loop ends on DeleteFile, which writes no target and so would have no write error to
    // report. With a download type, the folder missing/ does not exist, and the error must name
    // the file without its path.
    s->FTPSessionType = "GetSingleFile";
    data.SetFileFolderItem(local.filePath("missing/x.ics"));
    EXPECT_EQ(recorderOf(*s).errors, QStringList{"Error writing local file: x.ics"});
}
