// A reply of the code alone ("226", "250" with no text after them) is a final reply to every machine: downloads,
// deletions, the resumed download, the open session's folder commands and the listings all take it as they take
// "226 Transfer complete.", against the scripted server.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Runs one table of FTP commands against a scripted server whose final reply is a bare code and
// its line end, and checks that the usual completion is still reported. A row changes the server,
// says whether the session must be logged on first, starts the command and names the expected
// message. The loop builds a new server, local folder and session per row, applies the row's
// replies before anything connects, waits for the ends and compares the last one. Downloads are
// also compared byte for byte with this 32-byte content.
const QByteArray kContent = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";

struct Row
{
    const char* name;
    std::function<void(ScriptedFtpServer&)> server; // the reply (or replies) of the code alone
    // When false, start runs on a session that has not been logged on, since the full commands do
    // the logon within their own run.
    bool open;                                      // an open-session command, run after Logon
    std::function<void(FTPSessionClass&)> start;
    QString completion;
};

} // namespace

TEST(CodeAloneReplies, EveryMachineTakesAFinalReplyOfTheCodeAlone)
{
    const std::vector<Row> rows = {
        {"full download: TYPE and RETR",
         [](ScriptedFtpServer& srv) {
             srv.replies["TYPE"] = "200\r\n";
             srv.transferComplete = "226\r\n";
         },
         false,
         [](FTPSessionClass& s) {
             s.AddFileName("cal.ics");
             s.StartGetFile();
         },
         "File Transfer Complete."},
        {"open download: RETR", [](ScriptedFtpServer& srv) { srv.transferComplete = "226\r\n"; }, true,
         [](FTPSessionClass& s) {
             s.AddFileName("cal.ics");
             s.GetSingleFile();
         },
         "File Transfer Complete."},
        {"resumed download: RETR", [](ScriptedFtpServer& srv) { srv.transferComplete = "226\r\n"; }, true,
         [](FTPSessionClass& s) {
             // The local file holds the first 10 of 32 bytes, so the restart has something to
             // continue. The comparison with the whole content at the end then needs the other 22
             // bytes in the right place.
             writeFile(s.GetLocalDirectoryPathName() + "cal.ics", kContent.left(10));
             s.AddFileName("cal.ics");
             s.RestartGetSingleFile();
         },
         "File Transfer Complete."},
        {"full deletion: DELE", [](ScriptedFtpServer& srv) { srv.replies["DELE"] = "250\r\n"; }, false,
         [](FTPSessionClass& s) {
             s.AddFileName("cal.ics");
             s.StartDeleteFile();
         },
         "File has been deleted."},
        {"open deletion: DELE", [](ScriptedFtpServer& srv) { srv.replies["DELE"] = "250\r\n"; }, true,
         [](FTPSessionClass& s) {
             s.AddFileName("cal.ics");
             s.DeleteSingleFile();
         },
         "File has been deleted."},
        {"CWD", [](ScriptedFtpServer& srv) { srv.replies["CWD"] = "250\r\n"; }, true,
         [](FTPSessionClass& s) {
             s.SetServerDirectoryPathName("/www");
             s.ChangeDir();
         },
         "Directory Change Complete."},
        {"CDUP", [](ScriptedFtpServer& srv) { srv.replies["CDUP"] = "200\r\n"; }, true,
         [](FTPSessionClass& s) { s.ParentDir(); }, "Directory Change Complete."},
        {"MKD", [](ScriptedFtpServer& srv) { srv.replies["MKD"] = "257\r\n"; }, true,
         [](FTPSessionClass& s) {
             s.SetServerDirectoryPathName("/made");
             s.MakeDir();
         },
         "Directory Created."},
        {"RMD", [](ScriptedFtpServer& srv) { srv.replies["RMD"] = "250\r\n"; }, true,
         [](FTPSessionClass& s) {
             s.SetServerDirectoryPathName("/www");
             s.RemoveDir();
         },
         "Empty Directory Removed."},
        {"full listing: LIST", [](ScriptedFtpServer& srv) { srv.transferComplete = "226\r\n"; }, false,
         [](FTPSessionClass& s) { s.StartGetDirList(); }, "The file list has been transferred."},
        {"open listing: LIST", [](ScriptedFtpServer& srv) { srv.transferComplete = "226\r\n"; }, true,
         [](FTPSessionClass& s) { s.GetDirList(); }, "The file list has been transferred."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedFtpServer server;
        server.folders = {"/www"};
        server.files = {{"/cal.ics", kContent}};
        // Runs after the folder and file are set and before the session exists, so a row can rely
        // on both and its replies are in place from the first command.
        row.server(server);
        QTemporaryDir local;
        auto s = makeFtpSession(server.port());
        s->Timeout = 5000;
        s->SetLocalDirectoryPathName(local.path() + "/");
        FTPSessionClass* raw = s.get();
        if (row.open) {
            // The command waits for the logon's end because it needs the logged-on connection. The
            // lambda may hold the row by reference, as rows outlives the loop body.
            chainCommands(*s, {[raw, &row] { row.start(*raw); }});
            s->Logon();
        } else {
            row.start(*s);
        }
        const int ends = row.open ? 2 : 1; // an open-session command ends after Logon's own end
        // Being an ASSERT, a row that does not end in time stops the whole test, and the rows
        // after it do not run.
        ASSERT_TRUE(waitForEnds(*s, ends, 8000));
        EXPECT_EQ(recorderOf(*s).lastEnd(), row.completion) << server.commands.join(" | ").toStdString();
        if (row.completion == "File Transfer Complete.") {
            EXPECT_EQ(readFile(local.filePath("cal.ics")), kContent);
        }
    }
}
