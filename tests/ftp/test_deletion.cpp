// Deleting files (StartDeleteFile, DeleteSingleFile) and folder trees (StartDeleteDir, DeleteDir) against
// pyftpdlib in passive and active mode: the commands the server received and what is left on its disk.
#include "ftp/ftp_command_socket.h"
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Checks that deletion removes what was asked for and nothing else, from two sides: the commands
// the server received and the files left afterwards. The fixture's tests run once in passive and
// once in active mode, with a server of their own; the plain tests further down use a scripted
// server, or none, for replies an ordinary one would not give. A test seeds files, starts a
// command, waits for the expected number of ends and then reads the recorder, the commands and the
// files. In an open session, follow-up commands are mostly started from the success callback.
class Deletion : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString(); }

    // The parameter picks the mode, true for passive. With an empty folder the session sends no
    // CWD after the logon.
    std::shared_ptr<FTPSessionClass> session(const QString& folder)
    {
        auto s = makeFtpSession(server.port());
        s->PassiveMode = GetParam();
        s->SetServerDirectoryPathName(folder);
        return s;
    }

    // The tree /t: files a and b, folders x (file c, empty folder z) and y (empty); a sentinel beside it.
    void seedTree(FtpTestServer& srv)
    {
        QDir(srv.root()).mkpath("t/x/z");
        QDir(srv.root()).mkpath("t/y");
        writeFile(srv.root() + "/t/a", "a");
        writeFile(srv.root() + "/t/b", "b");
        writeFile(srv.root() + "/t/x/c", "c");
        writeFile(srv.root() + "/sentinel.ics", "keep");
    }

    // The server records all sessions of a test in one list, so the count taken before a run
    // separates it from earlier ones.
    QStringList runOf(int before) const { return shortTranscript(server.transcript().mid(before)); }

    FtpTestServer server;
};

} // namespace

// Names are taken from the end of the list: a, b, c are added and the server sees DELE for c, b,
// a, each after its own data command and TYPE I. The file d.ics is on the server but never added,
// so it must survive.
TEST_P(Deletion, FilesGoLastAddedFirst)
{
    QDir(server.root()).mkdir("cal");
    for (const char* name : {"a.ics", "b.ics", "c.ics", "d.ics"})
        writeFile(server.root() + "/cal/" + name, "x");
    auto s = session("cal");
    for (const char* name : {"a.ics", "b.ics", "c.ics"})
        s->AddFileName(name);
    s->StartDeleteFile();
    ASSERT_TRUE(waitForEnds(*s));
    EXPECT_EQ(recorderOf(*s).successes, QStringList{"File has been deleted."});
    EXPECT_EQ(shortTranscript(server.transcript()),
              withDataCommand({"USER tester", "PASS secret", "CWD cal", "DATA", "TYPE I", "DELE c.ics", "DATA",
                               "TYPE I", "DELE b.ics", "DATA", "TYPE I", "DELE a.ics", "QUIT"},
                              GetParam()));
    EXPECT_EQ(treeOf(server.root() + "/cal"), (QMap<QString, QByteArray>{{"d.ics", "x"}}));
    EXPECT_TRUE(recorderOf(*s).statuses.contains("Deleting c.ics"));
}

// The missing name is added last and so tried first. Its 550 ends the run before a.ics is reached,
// which is why a.ics is still on the server and in the list, while the refused name has already
// left the list.
TEST_P(Deletion, MissingFileEndsTheSessionWithTheRefusal)
{
    writeFile(server.root() + "/a.ics", "x");
    auto s = session("");
    s->AddFileName("a.ics");
    s->AddFileName("missing.ics");
    s->StartDeleteFile();
    ASSERT_TRUE(waitForEnds(*s));
    EXPECT_TRUE(recorderOf(*s).lastEnd().startsWith("Error: 550")) << recorderOf(*s).lastEnd().toStdString();
    EXPECT_FALSE(server.transcript().contains("QUIT"));
    EXPECT_FALSE(server.transcript().contains("CWD ")) << "no server folder, no CWD";
    EXPECT_EQ(s->Files, QStringList{"a.ics"});
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/a.ics"));
}

// One DeleteSingleFile takes one name, the last added: b.ics goes and a.ics waits in the list. Two
// ends are expected, the logon's and the deletion's.
TEST_P(Deletion, OpenSessionDeletesOneNamePerCommand)
{
    writeFile(server.root() + "/a.ics", "x");
    writeFile(server.root() + "/b.ics", "x");
    auto s = session("");
    FTPSessionClass* raw = s.get();
    recorderOf(*s).onSuccess = [raw](const QString& message) {
        if (message == "Logon Complete.") {
            raw->AddFileName("a.ics");
            raw->AddFileName("b.ics");
            raw->DeleteSingleFile();
        }
    };
    s->Logon();
    ASSERT_TRUE(waitForEnds(*s, 2));
    EXPECT_EQ(recorderOf(*s).successes, (QStringList{"Logon Complete.", "File has been deleted."}));
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/b.ics"));
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/a.ics"));
    EXPECT_EQ(s->Files, QStringList{"a.ics"});

    recorderOf(*s).onSuccess = nullptr;
    // No name is added here: the command uses a.ics, left over from the first one. The wait asks
    // for three ends because the count covers the whole session.
    s->DeleteSingleFile();
    ASSERT_TRUE(waitForEnds(*s, 3));
    EXPECT_EQ(recorderOf(*s).lastEnd(), "File has been deleted.");
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/a.ics"));
    ASSERT_NE(s->CommandSocket, nullptr);
    EXPECT_TRUE(s->CommandSocket->IsConnected());
}

// Within a folder the files go first, b before a, then the subfolders, y before x. A folder is
// entered, listed and emptied, left by CDUP and then removed, since RMD needs it to be empty: c
// and z go before x. A PWD follows the RMD of each subfolder, before the walk goes on from the
// parent.
TEST_P(Deletion, TreeIsDeletedDepthFirstAndTheTopLast)
{
    seedTree(server);
    for (const char* top : {"/t", "/t/"}) {
        SCOPED_TRACE(top);
        // The first pass has deleted the tree, so the second needs a new one. The commands must
        // come out the same apart from the first CWD, which keeps its trailing slash.
        if (QString(top) == "/t/")
            seedTree(server);
        const int before = static_cast<int>(server.transcript().size());
        auto s = session(top);
        s->StartDeleteDir();
        ASSERT_TRUE(waitForEnds(*s, 1, 20000));
        EXPECT_EQ(recorderOf(*s).successes, QStringList{"The directory has been deleted."})
            << recorderOf(*s).lastEnd().toStdString();
        EXPECT_EQ(runOf(before),
                  withDataCommand({"USER tester", "PASS secret", "TYPE A",     "DATA",      "CWD " + QString(top),
                                   "PWD",         "LIST -a",     "DELE /t/b",  "DELE /t/a", "DATA",
                                   "CWD /t/y",    "PWD",         "LIST -a",    "CDUP",      "RMD /t/y",
                                   "PWD",         "DATA",        "CWD /t/x",   "PWD",       "LIST -a",
                                   "DELE /t/x/c", "DATA",        "CWD /t/x/z", "PWD",       "LIST -a",
                                   "CDUP",        "RMD /t/x/z",  "PWD",        "CDUP",      "RMD /t/x",
                                   "PWD",         "CDUP",        "RMD /t",     "QUIT"},
                                  GetParam()));
        EXPECT_EQ(treeOf(server.root()), (QMap<QString, QByteArray>{{"sentinel.ics", "keep"}}));
    }
}

// The walk must stop at the unsafe name before any deletion, even of the ordinary files beside it.
// The unchanged tree alone would not show a deletion that was sent and refused, so the commands
// are checked as well.
TEST_P(Deletion, HostileListingDeletesNothing)
{
    FtpTestServer::Options options;
    options.hostileNames = true;
    FtpTestServer hostile(options);
    ASSERT_TRUE(hostile.isRunning());
    seedTree(hostile);
    writeFile(hostile.root() + "/escape.ics", "keep");
    const auto before = treeOf(hostile.root());
    auto s = makeFtpSession(hostile.port());
    s->PassiveMode = GetParam();
    s->SetServerDirectoryPathName("/t");
    s->StartDeleteDir();
    ASSERT_TRUE(waitForEnds(*s, 1, 20000));
    EXPECT_TRUE(recorderOf(*s).lastEnd().startsWith("Error: The listing of \"/t\" holds the unsafe name"))
        << recorderOf(*s).lastEnd().toStdString();
    EXPECT_EQ(treeOf(hostile.root()), before);
    for (const QString& command : hostile.transcript())
        EXPECT_FALSE(command.startsWith("DELE") || command.startsWith("RMD")) << command.toStdString();
}

// A name must not be cut at a blank. The root holds a second My Calendar.ics, so the test also
// shows that DELE names the file by its full path under /web and leaves its namesake alone.
TEST_P(Deletion, DosListingsKeepNamesWithBlanksWhole)
{
    FtpTestServer::Options options;
    options.microsoft = true;
    FtpTestServer dos(options);
    ASSERT_TRUE(dos.isRunning());
    QDir(dos.root()).mkpath("web/Old Files");
    writeFile(dos.root() + "/web/My Calendar.ics", "x");
    writeFile(dos.root() + "/web/Old Files/Work Calendar.ics", "x");
    writeFile(dos.root() + "/My Calendar.ics", "keep");
    auto s = makeFtpSession(dos.port());
    s->PassiveMode = GetParam();
    s->SetServerDirectoryPathName("/web");
    s->StartDeleteDir();
    ASSERT_TRUE(waitForEnds(*s, 1, 20000));
    EXPECT_EQ(recorderOf(*s).successes, QStringList{"The directory has been deleted."})
        << recorderOf(*s).lastEnd().toStdString();
    EXPECT_TRUE(dos.transcript().contains("DELE /web/My Calendar.ics"));
    EXPECT_TRUE(dos.transcript().contains("RMD /web/Old Files"));
    EXPECT_EQ(treeOf(dos.root()), (QMap<QString, QByteArray>{{"My Calendar.ics", "keep"}}));
}

// DeleteDir in an open session works on the folder the session stands in, so ChangeDir to /t comes
// first, giving three ends in all. The connection must remain usable afterwards.
TEST_P(Deletion, OpenSessionDeletesTheFolderItStandsIn)
{
    seedTree(server);
    auto s = session("/t");
    FTPSessionClass* raw = s.get();
    recorderOf(*s).onSuccess = [raw](const QString& message) {
        if (message == "Logon Complete.")
            raw->ChangeDir();
        else if (message == "Directory Change Complete.")
            raw->DeleteDir();
    };
    s->Logon();
    ASSERT_TRUE(waitForEnds(*s, 3, 20000));
    EXPECT_EQ(recorderOf(*s).successes,
              (QStringList{"Logon Complete.", "Directory Change Complete.", "The directory has been deleted."}))
        << recorderOf(*s).lastEnd().toStdString();
    EXPECT_EQ(treeOf(server.root()), (QMap<QString, QByteArray>{{"sentinel.ics", "keep"}}));
    EXPECT_FALSE(server.transcript().contains("TYPE A"));
    EXPECT_FALSE(server.transcript().contains("QUIT"));
    ASSERT_NE(s->CommandSocket, nullptr);
    EXPECT_TRUE(s->CommandSocket->IsConnected());

    // Still logged on: standing in the parent of the deleted folder.
    recorderOf(*s).onSuccess = nullptr;
    s->GetWorkingDir();
    ASSERT_TRUE(waitForEnds(*s, 4));
    EXPECT_EQ(s->CurrentWorkingDirectory, "/");
}

// The server folder is set to /t but never entered, so the server reports "/". The mismatch ends
// the command before the first deletion.
TEST_P(Deletion, OpenSessionRefusesAFolderOtherThanWhereItStands)
{
    seedTree(server);
    auto s = session("/t");
    FTPSessionClass* raw = s.get();
    recorderOf(*s).onSuccess = [raw](const QString& message) {
        if (message == "Logon Complete.")
            raw->DeleteDir(); // still in "/", not in /t
    };
    s->Logon();
    ASSERT_TRUE(waitForEnds(*s, 2, 20000));
    EXPECT_TRUE(recorderOf(*s).lastEnd().startsWith("Error: The server reported the folder \"/\""))
        << recorderOf(*s).lastEnd().toStdString();
    // The seeded tree counts folders too: t, a, b, x, c, z, y and the sentinel make 8 entries.
    EXPECT_EQ(treeOf(server.root()).size(), 8) << "nothing deleted";
}

INSTANTIATE_TEST_SUITE_P(Modes, Deletion, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

// The session is never logged on, so the refusal has to come from the folder name alone: empty,
// the root, a parent step, or a path with a dot segment.
TEST(TreeDeletion, OpenSessionRefusesDangerousFoldersBeforeSendingAnything)
{
    for (const char* folder : {"", "/", "..", "/www/./x"}) {
        SCOPED_TRACE(folder);
        auto s = FTPSessionClass::Create("id", recordingFactory());
        s->SetServerDirectoryPathName(folder);
        s->DeleteDir();
        ASSERT_TRUE(waitForEnds(*s));
        EXPECT_TRUE(recorderOf(*s).errors.value(0).startsWith("Error: Refusing to delete the server folder"));
    }
}

// Listings a hostile server may send: no command of the walk names anything outside the folder being deleted.
TEST(TreeDeletion, HostileListingLinesNeverLeadOutsideTheFolder)
{
    const char* lines[] = {
        "-rw-r--r--   1 o g 12 Jan 15 10:31 ../x", "drwxr-xr-x   2 o g 4096 Jan 15 10:31 a/../..",
        "drwxr-xr-x   2 o g 4096 Jan 15 10:31 ..", "-rw-r--r--   1 o g 12 Jan 15 10:31    lead",
        "-rw-r--r--   1 o g 12 Jan 15 10:31 a\tb",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        ScriptedFtpServer server;
        // The walk compares the reported folder with the one it asked for, so PWD must answer /top
        // for it to get as far as the listing line under test.
        server.replies["PWD"] = "257 \"/top\" is the current directory.\r\n";
        server.listing = QByteArray(line) + "\r\n";
        auto s = makeFtpSession(server.port());
        s->SetServerDirectoryPathName("/top");
        s->StartDeleteDir();
        ASSERT_TRUE(waitForEnds(*s));
        EXPECT_EQ(recorderOf(*s).successes, QStringList());
        for (const QString& command : server.commands) {
            const QString argument = command.section(' ', 1);
            if (command.startsWith("DELE") || command.startsWith("RMD") || command.startsWith("CWD")) {
                // The closing slash matters: without it a sibling such as /topper would pass. A
                // path like /top/a/../.. does start with /top/, so the next check looks for a ..
                // segment.
                EXPECT_TRUE(argument == "/top" || argument.startsWith("/top/")) << command.toStdString();
                EXPECT_FALSE(argument.split('/').contains("..")) << command.toStdString();
            }
        }
    }
}

// A tree deletion acts only on a listing the server ended in order: a reset may have cut it anywhere, and a lone
// CR inside a line belongs to the name on it (which is then no safe name), never ends the line.
TEST(TreeDeletion, ResetOrCrSplitListingDeletesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(ScriptedFtpServer&)> configure;
        // A trailing * asks for a match of the beginning only; without it the whole message must
        // be equal.
        QString error;
    };
    const Case cases[] = {
        {"listing reset after its bytes", [](ScriptedFtpServer& srv) { srv.resetDataOn << "LIST"; },
         "Error while receiving the directory list: 102"},
        {"name holding a lone CR",
         [](ScriptedFtpServer& srv) {
             srv.files["/top/cr\rx.ics"] = "x";
             // Bears the name that would result from ending the line at the CR, so a listing split
             // there would point at an existing file.
             srv.files["/top/cr"] = "not listed";
         },
         "Error: The listing of \"/top\" holds the unsafe name*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer server;
        server.folders = {"/top"};
        server.files = {{"/top/a.ics", "a"}};
        c.configure(server);
        // Copied after configure, because the CR row adds files of its own that must survive too.
        const auto before = server.files;
        auto s = makeFtpSession(server.port());
        s->SetServerDirectoryPathName("/top");
        s->StartDeleteDir();
        ASSERT_TRUE(waitForEnds(*s));
        const QString end = recorderOf(*s).lastEnd();
        if (c.error.endsWith('*'))
            EXPECT_TRUE(end.startsWith(c.error.chopped(1))) << end.toStdString();
        else
            EXPECT_EQ(end, c.error);
        EXPECT_EQ(server.files, before);
        EXPECT_EQ(server.folders, QSet<QString>{"/top"});
        for (const QString& command : server.commands)
            EXPECT_FALSE(command.startsWith("DELE") || command.startsWith("RMD")) << command.toStdString();
    }
}
