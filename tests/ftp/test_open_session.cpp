// Open sessions against a real pyftpdlib server: Logon, a chain of commands started from inside the receiver's
// Successful_FTP (as the programs do), and Logoff; in passive and in active mode.
#include "ftp/ftp_command_socket.h"
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The parameter is the transfer mode, true for passive. Each test gets a fixture of its own, and
// with it a fresh server and an empty transcript.
class OpenSession : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString(); }

    // Each step starts one command, and the next step runs when that command has ended. An error
    // also moves the chain on: the refused MKD below is still followed by its Logoff.
    void chain(FTPSessionClass& s, std::deque<std::function<void()>> steps) { chainCommands(s, std::move(steps)); }

    FtpTestServer server;
};

} // namespace

TEST_P(OpenSession, CommandsChainedFromTheReceiverRunOnOneConnection)
{
    // The file must exist before the two mode changes further down the chain can work on it.
    writeFile(server.root() + "/cal.ics", "data");
    auto s = makeFtpSession(server.port());
    s->PassiveMode = GetParam();
    FTPSessionClass* raw = s.get();
    // The order matters. The folder has to exist before ChangeDir enters it, and ParentDir must
    // leave it again, so that RemoveDir can name it from the root. RemoveDir sets no name of its
    // own: it uses the "newdir" given in the first step. Logoff comes last because it closes the
    // connection the others share.
    chain(*s, {
                  [raw] {
                      raw->SetServerDirectoryPathName("newdir");
                      raw->MakeDir();
                  },
                  [raw] { raw->ChangeDir(); },
                  [raw] { raw->GetWorkingDir(); },
                  [raw] { raw->ParentDir(); },
                  [raw] {
                      raw->ChmodMask = "600";
                      raw->AddFileName("cal.ics");
                      raw->ChmodSingleFile();
                  },
                  [raw] { raw->SITECommand("CHMOD 640 cal.ics"); },
                  [raw] { raw->GetSystemInfo(); },
                  [raw] { raw->GetStatus(); },
                  [raw] { raw->RemoveDir(); },
                  [raw] { raw->Logoff(); },
              });
    s->Logon();
    // Eleven ends: the Logon and one for each of the ten steps.
    ASSERT_TRUE(waitForEnds(*s, 11, 30000)) << recorderOf(*s).lastEnd().toStdString();
    RecordingStatus& rec = recorderOf(*s);
    EXPECT_EQ(rec.errors, QStringList());
    EXPECT_EQ(rec.successes,
              (QStringList{"Logon Complete.", "Directory Created.", "Directory Change Complete.",
                           "The working directory has been transferred.", "Directory Change Complete.",
                           "Chmod Command Complete.", "FTP SITE command complete", "System information received.",
                           "System information received.", "Empty Directory Removed.", "Logoff Complete."}));
    // The directory is the one GetWorkingDir read while the session stood in newdir. The later
    // CDUP moves the server but does not refresh this field.
    EXPECT_EQ(s->CurrentWorkingDirectory, "/newdir");
    EXPECT_FALSE(QFileInfo::exists(server.root() + "/newdir"));
    // Qt keeps owner, user, group and other rights in four hex digits, and the mask drops the
    // owner digit. Mode 640 is then 0x0640: read and write for the user, read for the group.
    EXPECT_EQ(QFileInfo(server.root() + "/cal.ics").permissions() & 0x0FFF,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup)
        << "mode 640 from the SITE command after 600 from SITE CHMOD";

    QStringList verbs;
    // Only the verb is kept, since the arguments of PORT change from run to run.
    for (const QString& line : server.transcript())
        verbs << line.section(' ', 0, 0);
    const QString dataVerb = GetParam() ? "PASV" : "PORT";
    EXPECT_EQ(verbs, (QStringList{"USER", "PASS", "MKD", "CWD", "PWD", "CDUP", "SITE", "SITE", dataVerb, "SYST",
                                  dataVerb, "STAT", "RMD", "QUIT"}));
    // The server closes the connection after QUIT: no further report.
    drainEvents(100);
    // Events are run a little longer first, so a late report caused by the closing connection
    // would raise the count above 11.
    EXPECT_EQ(rec.ends(), 11);
}

TEST_P(OpenSession, RefusedCommandReportsTheServerLineAndLeavesTheSessionOpen)
{
    // The folder is already there, so the server answers MKD with a 550.
    QDir(server.root()).mkdir("exists");
    auto s = makeFtpSession(server.port());
    s->PassiveMode = GetParam();
    FTPSessionClass* raw = s.get();
    chain(*s, {[raw] {
                   raw->SetServerDirectoryPathName("exists");
                   raw->MakeDir();
               },
               [raw] { raw->Logoff(); }});
    s->Logon();
    ASSERT_TRUE(waitForEnds(*s, 3));
    RecordingStatus& rec = recorderOf(*s);
    // An ASSERT, because the next line reads errors[0].
    ASSERT_EQ(rec.errors.size(), 1);
    EXPECT_TRUE(rec.errors[0].startsWith("Error: 550")) << rec.errors[0].toStdString();
    EXPECT_EQ(rec.successes, (QStringList{"Logon Complete.", "Logoff Complete."}));
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenSession, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST(OpenSessionWithoutConnection, CommandsEndAtOnceWithTheSocketText)
{
    // This session is never logged on. Both commands must report before they return, since the
    // test waits for nothing.
    auto s = FTPSessionClass::Create("idle", recordingFactory());
    s->Logoff();
    s->MakeDir();
    EXPECT_EQ(recorderOf(*s).errors,
              (QStringList{"Data Socket is no longer active.", "Data Socket is no longer active."}));
}

TEST(OpenSessionWithoutConnection, LostConnectionIsReportedByTheNextCommand)
{
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning());
    auto s = makeFtpSession(server.port());
    s->Logon();
    ASSERT_TRUE(waitForEnds(*s));
    // The connection is closed from this side, and nobody is told yet. The following ChangeDir has
    // to notice it and report within the call.
    s->CommandSocket->Close();
    s->ChangeDir();
    EXPECT_EQ(recorderOf(*s).errors, QStringList{"Connection Lost."});
}

TEST(OpenSessionWithoutConnection, SecondCommandAfterLogonTimesOut)
{
    FtpTestServer::Options options;
    // Only MKD is delayed. The log-on is answered promptly, so the time-out falls on the command
    // after it, which shows that the limit is in force again for a second command.
    options.delays["MKD"] = 3;
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning());
    auto s = makeFtpSession(server.port());
    s->Timeout = 300;
    FTPSessionClass* raw = s.get();
    recorderOf(*s).onSuccess = [raw](const QString& m) {
        if (m == "Logon Complete.") {
            raw->SetServerDirectoryPathName("slow");
            raw->MakeDir();
        }
    };
    s->Logon();
    ASSERT_TRUE(waitForEnds(*s, 2));
    EXPECT_EQ(recorderOf(*s).errors, QStringList{"Error: The connection timed out. Ending session."});
}

// A receiver may drop its last reference to the session from inside its report.
TEST(SessionLifetime, ReceiverDropsTheSessionInsideErrorReport)
{
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning());
    bool reported = false;
    // A weak pointer watches the session without keeping it alive, so expired() tells when the
    // last owner has gone.
    std::weak_ptr<FTPSessionClass> weak;
    {
        // The session sits in a shared box, and the error handler keeps a copy of that box. When
        // this block ends, the handler's copy is the only one the test has left, so the session
        // lives on until the handler empties the box. The wrong password makes sure that an error
        // comes.
        auto holder =
            std::make_shared<std::shared_ptr<FTPSessionClass>>(makeFtpSession(server.port(), "tester", "wrong"));
        weak = *holder;
        recorderOf(**holder).onError = [holder, &reported](const QString&) {
            reported = true;
            // This may drop the last outside reference while the session is still inside its own
            // report, so the session has to stay valid until that call has returned.
            holder->reset();
        };
        (*holder)->AddFileName("none.ics");
        (*holder)->StartPutFile();
    }
    ASSERT_TRUE(waitUntil([&] { return reported; }));
    // The release may come later than the report, so it is waited for and not checked at once.
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); })) << "the session is released once its run has ended";
}

// A full session whose receiver starts Logoff inside Error_FTP keeps its connection for the QUIT.
TEST(SessionLifetime, LogoffStartedInsideErrorKeepsTheConnection)
{
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning());
    auto s = makeFtpSession(server.port());
    // The folder does not exist, so the run fails with a 550 before the file is sent. The error
    // handler then starts Logoff on the same connection.
    s->SetServerDirectoryPathName("missing");
    s->AddFileName("x.ics");
    FTPSessionClass* raw = s.get();
    recorderOf(*s).onError = [raw](const QString&) { raw->Logoff(); };
    s->StartPutFile();
    ASSERT_TRUE(waitForEnds(*s, 2));
    // value(0) gives an empty string for an empty list, so a missing error fails the check without
    // an index out of range.
    EXPECT_TRUE(recorderOf(*s).errors.value(0).startsWith("Error: 550"));
    EXPECT_EQ(recorderOf(*s).successes, QStringList{"Logoff Complete."});
    EXPECT_EQ(server.transcript().last(), "QUIT");
}

// A server that logs the user on at USER (RFC 959 5.4 allows a 230 there): the log-on is complete, PASS is never
// sent (this server would refuse it), and the commands that follow run.
TEST(OpenSessionLogon, UserAnsweredWith230LogsOnWithoutPass)
{
    ScriptedFtpServer server;
    server.replies["USER"] = "230 Logged in, no password needed.\r\n";
    // Any PASS would get this refusal and show up as an error.
    server.replies["PASS"] = "503 Login with USER first.\r\n";
    QTemporaryDir local;
    writeFile(local.filePath("cal.ics"), "calendar");
    auto s = makeFtpSession(server.port());
    s->SetLocalDirectoryPathName(local.path() + "/");
    FTPSessionClass* raw = s.get();
    chainCommands(*s, {
                          [raw] {
                              raw->AddFileName("cal.ics");
                              raw->PutSingleFile();
                          },
                          [raw] { raw->Logoff(); },
                      });
    s->Logon();
    ASSERT_TRUE(waitForEnds(*s, 3)) << recorderOf(*s).lastEnd().toStdString();
    RecordingStatus& rec = recorderOf(*s);
    EXPECT_EQ(rec.errors, QStringList());
    EXPECT_EQ(rec.successes, (QStringList{"Logon Complete.", "File Transfer Complete.", "Logoff Complete."}));
    // The full command list proves that PASS was left out: USER is followed directly by the
    // commands of the upload. The stored text below shows that the data arrived as well.
    EXPECT_EQ(server.commands, (QStringList{"USER tester", "TYPE I", "PASV", "STOR cal.ics", "QUIT"}));
    EXPECT_EQ(server.stored, "calendar");
}
