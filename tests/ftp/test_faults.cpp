// Fault cases of a full upload session: server behaviour -> the commands the server received and the final text.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The result of one run. The shared pointer keeps the session alive after the upload returns, so a
// case's extra check can still read its state, such as NT.
struct Outcome
{
    QString text;         // the one end the receiver got
    QStringList commands; // what the server received
    std::shared_ptr<FTPSessionClass> session;
};

// Runs one full upload of cal.ics from `folder` to its end. The caller must have written the file
// and started the server beforehand; `configure` runs last before the start, so what it sets
// overrides the defaults made here.
Outcome upload(int port, const std::function<void(FTPSessionClass&)>& configure, const QString& folder)
{
    auto s = makeFtpSession(port);
    s->SetLocalDirectoryPathName(folder + "/");
    s->AddFileName("cal.ics");
    configure(*s);
    s->StartPutFile();
    Outcome out;
    // The 20 s bound keeps a session that never reports from hanging the test; the marker text
    // then fails the comparison in the caller.
    if (!waitForEnds(*s, 1, 20000))
        out.text = "<no end>";
    else
        out.text = recorderOf(*s).lastEnd();
    // Events still queued are handled before the count below, so a second report arriving just
    // after the first is caught as well.
    drainEvents(30);
    EXPECT_EQ(recorderOf(*s).ends(), 1) << "one end per run";
    out.session = s;
    return out;
}

// One row of the table: how the server and the session are set up, and what must come out. Either
// set-up function runs before the upload starts.
struct ScriptedCase
{
    const char* name;
    std::function<void(ScriptedFtpServer&)> server;
    std::function<void(FTPSessionClass&)> session;
    QString expectedText;         // exact, or a prefix when it ends with "*"
    // Because an empty list switches the check off, a row that must prove that no command was sent
    // has to do so in `extra`.
    QStringList expectedCommands; // empty: not checked
    std::function<void(const Outcome&, ScriptedFtpServer&)> extra;
};

// Compares the whole text, or just its start: "Error: 530*" accepts any text beginning with
// "Error: 530", for replies whose wording belongs to the server.
void expectText(const QString& actual, const QString& expected)
{
    if (expected.endsWith('*'))
        EXPECT_TRUE(actual.startsWith(expected.chopped(1))) << actual.toStdString();
    else
        EXPECT_EQ(actual, expected);
}

} // namespace

TEST(UploadFaults, ScriptedServerBehaviours)
{
    const auto none = [](FTPSessionClass&) {};
    // 300 ms is far below the 20 s wait in upload(), so it is the session's own time-out that ends
    // these runs.
    const auto shortTimeout = [](FTPSessionClass& s) { s.Timeout = 300; };
    // 70,000 bytes with no line end exceed 64 KiB (65,536 bytes). One row captures this by
    // reference, which works because the table is used up within this test.
    const QByteArray longLine(70000, 'x');
    const std::vector<ScriptedCase> cases = {
        {"silence after TYPE",
         [](ScriptedFtpServer& srv) { srv.replies["TYPE"] = ""; },
         shortTimeout,
         "Error: The connection timed out. Ending session.",
         {"USER tester", "PASS secret", "TYPE I"},
         nullptr},
        {"control connection closed mid-session",
         [](ScriptedFtpServer& srv) {
             // The empty reply leaves TYPE unanswered, so the session meets the close while it
             // still waits for a reply.
             srv.replies["TYPE"] = "";
             srv.closeOn << "TYPE";
         },
         none,
         "Error: 102",
         {"USER tester", "PASS secret", "TYPE I"},
         nullptr},
        {"227 with a field above 255",
         [](ScriptedFtpServer& srv) { srv.replies["PASV"] = "227 Entering Passive Mode (127,0,0,1,300,7).\r\n"; },
         none,
         "Error: 227 Entering Passive Mode (127,0,0,1,300,7).\n",
         {"USER tester", "PASS secret", "TYPE I", "PASV"},
         nullptr},
        {"227 naming port 0",
         [](ScriptedFtpServer& srv) { srv.replies["PASV"] = "227 Passive (127,0,0,1,0,0)\r\n"; },
         none,
         "Error: 227 Passive (127,0,0,1,0,0)\n",
         {},
         nullptr},
        {"227 without parentheses",
         [](ScriptedFtpServer& srv) { srv.replies["PASV"] = "227 Passive 1,2,3,4,5,6\r\n"; },
         none,
         "Error: 227 Passive 1,2,3,4,5,6\n",
         {},
         nullptr},
        {"227 with five fields",
         [](ScriptedFtpServer& srv) { srv.replies["PASV"] = "227 P (127,0,0,1,117)\r\n"; },
         none,
         "Error: 227 P (127,0,0,1,117)\n",
         {},
         nullptr},
        {"reply line without CR LF past the limit", [&](ScriptedFtpServer& srv) { srv.greeting = longLine; }, none,
         "Error: The server sent a reply line longer than 64 KiB.", QStringList{}, nullptr},
        {"multi-line replies sent byte by byte",
         [](ScriptedFtpServer& srv) {
             srv.slow = true;
             // The word Microsoft stands only in the first line, and the second line has no code.
             // The reply closes at "220 " with a space, so NT must be judged from "220 Ready".
             srv.greeting = "220-Welcome to the Microsoft test\r\n continued\r\n220 Ready\r\n";
             srv.replies["PASS"] = "230-Hello\r\n230-More\r\n230 Logged in.\r\n";
         },
         none,
         "File Transfer Complete.",
         {},
         [](const Outcome& out, ScriptedFtpServer& srv) {
             EXPECT_FALSE(out.session->NT) << "only the greeting's last line is examined";
             EXPECT_EQ(srv.stored, "calendar");
         }},
        {"Microsoft in the last greeting line",
         [](ScriptedFtpServer& srv) { srv.greeting = "220-Hello\r\n220 Microsoft FTP Service\r\n"; },
         none,
         "File Transfer Complete.",
         {},
         [](const Outcome& out, ScriptedFtpServer&) { EXPECT_TRUE(out.session->NT); }},
        {"230 to USER: logged on without a password",
         [](ScriptedFtpServer& srv) {
             srv.replies["USER"] = "230 Logged in, no password needed.\r\n";
             // A session that sent PASS regardless would get this 503, and the command would also
             // show up in the list compared below.
             srv.replies["PASS"] = "503 Login with USER first.\r\n";
         },
         none,
         "File Transfer Complete.",
         {"USER tester", "TYPE I", "PASV", "STOR cal.ics", "QUIT"},
         [](const Outcome&, ScriptedFtpServer& srv) { EXPECT_EQ(srv.stored, "calendar"); }},
        {"wrong code after USER",
         [](ScriptedFtpServer& srv) { srv.replies["USER"] = "421 Too many users\r\n"; },
         none,
         "Error: 421 Too many users\n",
         {"USER tester"},
         nullptr},
        {"error text keeps the rest of the buffer",
         [](ScriptedFtpServer& srv) { srv.replies["USER"] = "530 No\r\n500 extra\r\n"; },
         none,
         "Error: 530 No\n500 extra\r\n",
         {"USER tester"},
         nullptr},
        {"transfer never confirmed",
         [](ScriptedFtpServer& srv) { srv.replies["STOR"] = "150 Go ahead.\r\n"; },
         shortTimeout,
         "Error: The connection timed out. Ending session.",
         {},
         nullptr},
        {"active connection from another address is refused",
         [](ScriptedFtpServer& srv) { srv.foreignSource = "127.0.0.2"; },
         [](FTPSessionClass& s) { s.PassiveMode = false; },
         "File Transfer Complete.",
         {},
         [](const Outcome&, ScriptedFtpServer& srv) {
             EXPECT_FALSE(srv.foreignAccepted);
             EXPECT_EQ(srv.stored, "calendar");
         }},
        {"CR LF in a file name is never sent",
         nullptr,
         [](FTPSessionClass& s) {
             // The local file of that name exists: the name itself is what is refused.
             writeFile(s.GetLocalDirectoryPathName() + "cal.ics\r\nDELE other.ics", "calendar");
             // upload() has already added cal.ics; without clearing the list, the plain name would
             // be transferred too.
             s.Files.clear();
             s.AddFileName("cal.ics\r\nDELE other.ics");
         },
         "Error: Refused to send a command containing CR, LF or NUL (STOR).",
         {"USER tester", "PASS secret", "TYPE I", "PASV"},
         nullptr},
        {"LF in the user name is never sent",
         nullptr,
         [](FTPSessionClass& s) { s.ServerUserID = "a\nSITE x"; },
         "Error: Refused to send a command containing CR, LF or NUL (USER).",
         {},
         nullptr},
    };
    // Each row gets a new server and a new local folder, so neither replies nor recorded commands
    // carry over to the next.
    for (const ScriptedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer server;
        // Rows that give nullptr keep the server's default replies; calling an empty std::function
        // would throw.
        if (c.server)
            c.server(server);
        QTemporaryDir local;
        writeFile(local.filePath("cal.ics"), "calendar");
        const Outcome out = upload(server.port(), c.session, local.path());
        expectText(out.text, c.expectedText);
        if (!c.expectedCommands.isEmpty()) {
            EXPECT_EQ(server.commands, c.expectedCommands);
        }
        if (c.extra)
            c.extra(out, server);
    }
}

// The same check against a real server, whose transcript supplies the received commands. The
// expected texts stop after the reply code because the rest is the server's own wording.
TEST(UploadFaults, RealServerBehaviours)
{
    struct Case
    {
        const char* name;
        FtpTestServer::Options options;
        std::function<void(FTPSessionClass&)> session;
        QString expectedText;
        QStringList expectedCommands;
    };
    const std::vector<Case> cases = {
        {"wrong password",
         {},
         [](FTPSessionClass& s) { s.ServerPassword = "wrong"; },
         "Error: 530*",
         {"USER tester", "PASS wrong"}},
        {"missing folder",
         {},
         [](FTPSessionClass& s) { s.SetServerDirectoryPathName("missing"); },
         "Error: 550*",
         {"USER tester", "PASS secret", "CWD missing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpTestServer server(c.options);
        // A fatal check: it leaves the whole test, so the remaining rows are not run.
        ASSERT_TRUE(server.isRunning());
        QTemporaryDir local;
        writeFile(local.filePath("cal.ics"), "calendar");
        const Outcome out = upload(server.port(), c.session, local.path());
        expectText(out.text, c.expectedText);
        if (!c.expectedCommands.isEmpty()) {
            EXPECT_EQ(server.transcript(), c.expectedCommands);
        }
    }
}

// Active mode: a data port already in use is passed over for the next one, which PORT then announces.
TEST(UploadFaults, BusyDataPortMovesOnToTheNextPort)
{
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning());
    // Holds the first port of the range to the end of the test; both uploads below depend on it
    // staying taken.
    QTcpServer busy;
    int first = 0;
    // Looks for two neighbouring ports: `busy` keeps the one the system picked, while `probe` only
    // shows that the next is free and releases it when the iteration ends. `first` stays 0 until a
    // pair is found.
    for (int attempt = 0; attempt < 50 && first == 0; ++attempt) {
        QTcpServer probe;
        if (!busy.listen(QHostAddress("127.0.0.1"), 0))
            continue;
        const int p = busy.serverPort();
        // Without the bound, 65535 + 1 would wrap to 0 as a 16-bit port, and listening on 0
        // succeeds on any free port.
        if (p < 65535 && probe.listen(QHostAddress("127.0.0.1"), p + 1))
            first = p;
        else
            busy.close();
    }
    ASSERT_NE(first, 0);
    QTemporaryDir local;
    writeFile(local.filePath("cal.ics"), "calendar");
    const Outcome out = upload(
        server.port(),
        [first](FTPSessionClass& s) {
            s.PassiveMode = false;
            s.SetDataPortRange(first, first + 1);
        },
        local.path());
    EXPECT_EQ(out.text, "File Transfer Complete.");
    const int next = first + 1;
    // PORT carries the port as two bytes, high one first: 50001 is sent as 195,81, since 195 * 256
    // + 81 = 50001.
    EXPECT_TRUE(server.transcript().contains(QString("PORT 127,0,0,1,%1,%2").arg(next / 256).arg(next % 256)));
    EXPECT_EQ(readFile(server.root() + "/cal.ics"), "calendar");

    // No free port in the range: the transfer ends with its failure text and 105.
    const Outcome none = upload(
        server.port(),
        [first](FTPSessionClass& s) {
            s.PassiveMode = false;
            // A range of one port, the one `busy` still holds, leaves nothing to move on to.
            s.SetDataPortRange(first, first);
        },
        local.path());
    EXPECT_EQ(none.text, "Error while sending the file: 105");
}
