// The session's own operations: configuration, defaults, reply-line tests, 227 parsing, local paths, the upload
// walk list, and launchers that end before connecting.
#include "ftp/ftp_session.h"
#include "ftp/reply.h"
#include "ftp/server_paths.h"
#include "support/ftp_helpers.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;

// Checks session operations that need no answer from a server, together with the reply-line and
// path helpers they rest on. A test that needs a session builds its own and reads results from its
// public fields. Where an operation reports through a status receiver, a recording one is put in
// its place and its error list is compared. Tests of local files work in a temporary folder that
// goes when the test ends. The one process-wide setting touched is the status factory, which has
// to be cleared again by the test that registers it.
TEST(SessionConfig, FileListIsTakenLastAddedFirst)
{
    auto s = FTPSessionClass::Create();
    for (const char* n : {"a", "b", "c"})
        s->AddFileName(n);
    // The count is the index of the last name, one less than the number held: three names give 2,
    // and the emptied list gives -1.
    EXPECT_EQ(s->GetFileCount(), 2);
    EXPECT_EQ(s->GetNextFileName(), "c");
    EXPECT_EQ(s->GetNextFileName(), "b");
    EXPECT_EQ(s->GetNextFileName(), "a");
    // Taking from the empty list gives an empty string and does not push the count below -1.
    EXPECT_EQ(s->GetNextFileName(), "");
    EXPECT_EQ(s->GetFileCount(), -1);
}

TEST(SessionConfig, DefaultsAndTimeouts)
{
    auto s = FTPSessionClass::Create("x");
    EXPECT_EQ(s->ID, "x");
    EXPECT_EQ(FTPSessionClass::Create()->ID, "");
    EXPECT_TRUE(s->PassiveMode);
    EXPECT_EQ(s->CommandPort, 21);
    EXPECT_EQ(s->Timeout, 20000);
    EXPECT_EQ(s->SendBufferSize, 2048);
    EXPECT_EQ(s->FTPTransferType, "I");
    EXPECT_EQ(s->ServerTextEncoding, platform::TextEncoding::IsoLatin1());
    // The first data port may lie anywhere from 30003 to 30099, so it is bounded here, not
    // compared with one value.
    EXPECT_GE(s->DataPort, 30003);
    EXPECT_LE(s->DataPort, 30099);
    s->SetTimeoutSeconds(30);
    EXPECT_EQ(s->Timeout, 30000);
    // Timeout keeps the unusable value (-5 becomes -5000), so code that waits has to go by
    // EffectiveTimeout().
    for (int seconds : {0, -5}) {
        s->SetTimeoutSeconds(seconds);
        EXPECT_EQ(s->Timeout, seconds * 1000) << "stored as given";
        EXPECT_EQ(s->EffectiveTimeout(), 30000) << "used as 30 s";
    }
}

TEST(SessionConfig, DataPortsWrapRoundTheRange)
{
    auto s = FTPSessionClass::Create();
    s->DataPort = 30099;
    s->NextDataPort();
    // The wrap comes one step late: 30099 still advances to 30100, and only the step after that
    // returns to 30003.
    EXPECT_EQ(s->DataPort, 30100);
    s->NextDataPort();
    EXPECT_EQ(s->DataPort, 30003);
    // Setting a range moves DataPort into it at once, without NextDataPort(): it stood at 30003
    // before this call. The upper bound is exclusive.
    s->SetDataPortRange(5000, 5010);
    EXPECT_GE(s->DataPort, 5000);
    EXPECT_LT(s->DataPort, 5010);
}

TEST(SessionConfig, StatusReportingMakesANewReceiverFromTheRegisteredFactory)
{
    SetFTPStatusFactory(recordingFactory());
    auto s = FTPSessionClass::Create();
    FTPStatusClass* first = s->FTPStatusInstance.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Session, s.get());
    s->SetStatusReporting(false);
    // Switching reporting off leaves the existing receiver in place; only switching it on replaces
    // it.
    EXPECT_EQ(s->FTPStatusInstance.get(), first);
    s->SetStatusReporting(true);
    // The address is not compared with first: that receiver may be gone by now, and a new one
    // could be allocated at the same address.
    EXPECT_NE(s->FTPStatusInstance.get(), nullptr);
    EXPECT_EQ(s->FTPStatusInstance->Session, s.get());
    // The registration outlives the session, so without this later tests in the process would get
    // recording receivers too. With an empty factory a new session has no receiver at all.
    SetFTPStatusFactory({});
    EXPECT_EQ(FTPSessionClass::Create()->FTPStatusInstance, nullptr);
}

TEST(SessionConfig, LocalFolderItemGivesFolderAndName)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("cal.ics"), "x");
    auto s = FTPSessionClass::Create();
    s->SetLocalFolderItem(dir.filePath("cal.ics"));
    EXPECT_EQ(s->LocalDirectory, dir.path() + "/");
    EXPECT_EQ(s->Files, QStringList{"cal.ics"});
    auto folder = FTPSessionClass::Create();
    // A folder becomes LocalDirectory whole, with the closing slash added, and no file is queued.
    folder->SetLocalFolderItem(dir.path());
    EXPECT_EQ(folder->LocalDirectory, dir.path() + "/");
    EXPECT_TRUE(folder->Files.isEmpty());
}

TEST(ReplyLines, CodesAndFilters)
{
    struct Case
    {
        const char* line;
        // 0 means that the line does not start with a number. A short number is still returned, so
        // "25" gives 25.
        int code;
        bool dash;
        bool space;
    };
    // Dash turns down a hyphen after the code and a line that starts with a space, but lets "abc"
    // and an empty line through. Space wants a space in fourth place or a bare three-digit code.
    // "abc def" passes both, so acceptance alone does not prove that a line has a code.
    const Case cases[] = {
        {"230-Welcome", 230, false, false},
        {"230 Logged in.", 230, true, true},
        {" 230 indented", 0, false, false},
        {"250", 250, true, true},
        {"abc", 0, true, false},
        {"25", 25, true, false},
        {"", 0, true, false},
        {"abc def", 0, true, true},
        {"226Transfer", 226, true, false},
        {"211 End of status.", 211, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ftpreply::ReplyCode(c.line), c.code);
        EXPECT_EQ(FTPSessionClass::AcceptsLine(c.line, FTPSessionClass::ReplyFilter::Dash), c.dash);
        EXPECT_EQ(FTPSessionClass::AcceptsLine(c.line, FTPSessionClass::ReplyFilter::Space), c.space);
    }
    EXPECT_TRUE(FTPSessionClass::SuccessfulMessage("logon complete."));
    EXPECT_FALSE(FTPSessionClass::SuccessfulMessage("Transfer Aborted"));
    EXPECT_FALSE(FTPSessionClass::SuccessfulMessage("Connection Lost."));
}

TEST(ReplyLines, PassivePortNeedsSixFieldsAndAValidPort)
{
    struct Case
    {
        const char* line;
        int port;
    };
    // The port is the fifth field times 256 plus the sixth: 117 * 256 + 48 = 30000. The result 0
    // stands for failure: five or seven fields, a field outside 0 to 255, letters, or a port that
    // works out as 0.
    const Case cases[] = {
        {"227 Entering Passive Mode (10,0,1,9,117,48).", 30000},
        {"227 Entering Passive Mode (127,0,0,1,165,183)", 42423},
        {"227 ( 127 , 0 , 0 , 1 , 0 , 21 )", 21},
        {"227 Entering Passive Mode", 0},
        {"227 (127,0,0,1,300,1)", 0},
        {"227 (127,0,0,1,-1,1)", 0},
        {"227 (127,0,0,1,0,0)", 0},
        {"227 (127,0,0,1,117)", 0},
        {"227 (127,0,0,1,117,48,1)", 0},
        {"227 (a,b,c,d,e,f)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ftpreply::PassivePort(c.line), c.port);
    }
    // A doubled quote inside the path stands for one quote, so of the three at the end two belong
    // to the path and the last closes it.
    EXPECT_EQ(ftpreply::QuotedPath("257 \"/a \"\"b\"\"\" created."), "/a \"b\"");
    EXPECT_EQ(ftpreply::QuotedPath("257 \"/\" is the current directory."), "/");
    EXPECT_EQ(ftpreply::QuotedPath("257 no quotes"), "");
}

TEST(LocalPaths, CutAtTheDelimiter)
{
    auto s = FTPSessionClass::Create();
    EXPECT_EQ(s->GetDirFromPath("/Work/Site/index.html"), "/Work/Site/");
    EXPECT_EQ(s->GetDirFromPath("/Work/Site/"), "/Work/Site/");
    // Without a slash there is no folder part, so the whole text counts as a name.
    EXPECT_EQ(s->GetDirFromPath("Disk"), "");
    EXPECT_EQ(s->UpOneLocalDirectory("/Work/Site/"), "/Work/");
    // A closing slash makes no difference to the parent, and the root has none, which gives an
    // empty string.
    EXPECT_EQ(s->UpOneLocalDirectory("/Work/Site"), "/Work/");
    EXPECT_EQ(s->UpOneLocalDirectory("/"), "");
    EXPECT_EQ(FTPSessionClass::GetFileFromPath("/www/cal/img"), "img");
    EXPECT_EQ(FTPSessionClass::GetFileFromPath("/www/cal/"), "");
    EXPECT_EQ(FTPSessionClass::GetFileFromPath("img"), "img");
    EXPECT_EQ(NormaliseServerPath("//www//cal/"), "/www/cal");
    EXPECT_EQ(NormaliseServerPath("/"), "/");
    EXPECT_EQ(JoinServerPath("/", "img"), "/img");
    // Each of these is empty, comes down to the root, or has a "." or ".." part, which could lead
    // a tree deletion out of the folder named.
    for (const char* bad : {"", "/", "//", "a/../b", "./a", "/x/.."})
        EXPECT_FALSE(IsDeletableServerFolder(bad)) << bad;
    EXPECT_TRUE(IsDeletableServerFolder("www/cal"));
}

TEST(LocalPaths, DeleteLocalFileStaysInTheLocalFolder)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("inner");
    writeFile(dir.filePath("outside.ics"), "keep");
    writeFile(dir.filePath("inner/gone.ics"), "x");
    auto s = FTPSessionClass::Create();
    s->SetLocalDirectoryPathName(dir.filePath("inner") + "/");
    // This path leads to a file that exists, so its survival shows a refusal and not a failed
    // lookup.
    s->DeleteLocalFile("../outside.ics");
    s->DeleteLocalFile("missing.ics");
    s->DeleteLocalFile("gone.ics");
    EXPECT_TRUE(QFile::exists(dir.filePath("outside.ics")));
    EXPECT_FALSE(QFile::exists(dir.filePath("inner/gone.ics")));
}

TEST(UploadWalk, ListsFoldersFilesAndLeavesInOrder)
{
    QTemporaryDir dir;
    QDir root(dir.path());
    root.mkpath("Site/img");
    root.mkpath("Site/empty");
    root.mkpath("Site/UP");
    writeFile(dir.filePath("Site/index.html"), QByteArray(2048, 'i'));
    // An empty file is left out of the walk: blank.txt is missing from the list expected below.
    writeFile(dir.filePath("Site/blank.txt"), "");
    writeFile(dir.filePath("Site/.hidden"), "h");
    writeFile(dir.filePath("Site/img/logo.png"), QByteArray(900, 'p'));
    QFile::link(dir.filePath("Site"), dir.filePath("Site/img/loop")); // a link back up is not followed
    QFile::link("/etc/hostname", dir.filePath("Site/outside"));       // nor one leading out of the tree

    auto s = FTPSessionClass::Create();
    ASSERT_TRUE(s->GetFiles("", dir.filePath("Site") + "/"));
    // Folders and files are sorted together, capitals first. "*UP" also marks leaving a folder, so
    // the folder UP gives two equal entries, at 2 and 3, which only the kind in UploadWalk tells
    // apart.
    EXPECT_EQ(s->Files, (QStringList{"*Site", ".hidden", "*UP", "*UP", "*empty", "*UP", "*img", "logo.png", "*UP",
                                     "index.html", "*UP"}));
    ASSERT_EQ(s->UploadWalk.size(), 11u);
    EXPECT_EQ(s->UploadWalk[2].kind, UploadWalkEntry::EnterFolder) << "a folder named UP is a folder, not a leave";
    EXPECT_EQ(s->UploadWalk[2].name, "UP");
    EXPECT_EQ(s->UploadWalk[3].kind, UploadWalkEntry::LeaveFolder);
    // Paths runs parallel to Files: 7 is logo.png in both, while the folder entry at 0 holds a
    // placeholder.
    EXPECT_EQ(s->Paths[7], dir.filePath("Site/img/logo.png"));
    EXPECT_EQ(s->Paths[0], "Ignore");
}

TEST(UploadWalk, MissingPathEndsTheRunWithItsText)
{
    auto s = FTPSessionClass::Create("w", recordingFactory());
    s->Logon(); // a run to end (the connection to port 21 of nowhere is irrelevant here)
    EXPECT_FALSE(s->GetFiles("", "/no/such/folder/"));
    // Comparing the whole list also shows that the failure is reported just once.
    EXPECT_EQ(recorderOf(*s).errors, QStringList{"Cannot find this path: /no/such/folder/"});
}

TEST(Launchers, EverySessionTypeHasItsMachine)
{
    for (const char* type : {"PutFile",
                             "PutDir",
                             "GetFile",
                             "GetDir",
                             "GetDirList",
                             "DeleteFile",
                             "DeleteDir",
                             "RenameFile",
                             "Logon",
                             "Logoff",
                             "ChangeDir",
                             "ParentDir",
                             "MakeDir",
                             "RemoveDir",
                             "GetWorkingDir",
                             "GetStatus",
                             "GetSystemInfo",
                             "ChmodSingleFile",
                             "RenameSingleFile",
                             "AbortTransfer",
                             "SITECommand",
                             "DirectCommand",
                             "DeleteSingleFile",
                             "GetSingleFile",
                             "PutSingleFile",
                             "RestartGetSingleFile",
                             "RestartPutSingleFile",
                             "GetDirListImmediate",
                             "GetDirImmediate",
                             "PutDirImmediate",
                             "DeleteDirImmediate"})
        EXPECT_TRUE(FTPSessionClass::MachineAvailable(type)) << type;
    // Without this check, a function that answered true to every name would pass.
    EXPECT_FALSE(FTPSessionClass::MachineAvailable("NoSuchType"));
}

TEST(Launchers, TreeDeletionRefusesDangerousFoldersBeforeConnecting)
{
    for (const char* folder : {"", "/", "www/../etc"}) {
        SCOPED_TRACE(folder);
        auto s = FTPSessionClass::Create("id", recordingFactory());
        s->SetServerDirectoryPathName(folder);
        s->StartDeleteDir();
        ASSERT_TRUE(waitForEnds(*s));
        // value(0) gives an empty string when no error was recorded, so the check fails without
        // reading past the end of the list.
        EXPECT_TRUE(recorderOf(*s).errors.value(0).startsWith("Error: Refusing to delete the server folder"));
        // No control socket was made, so the refusal came before any connection attempt.
        EXPECT_EQ(s->CommandSocket, nullptr);
    }
}
