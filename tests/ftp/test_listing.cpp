// Server listings (StartGetDirList, and GetDirList in an open session) against pyftpdlib in passive and active
// mode, and the end of a listing when the server reports it before the data, or never closes the data connection.
#include "ftp/ftp_command_socket.h"
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QDir>
#include <QSet>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Splitting at CRLF leaves an empty piece after the last line end. SkipEmptyParts drops it, or the
// set would gain the name "". A set ignores the order of the lines, but it also hides a name
// listed twice.
QSet<QString> namesIn(const QString& listing)
{
    QSet<QString> names;
    for (const QString& line : listing.split("\r\n", Qt::SkipEmptyParts))
        names.insert(FTPSessionClass::ParseDirListLine(line).Name);
    return names;
}

class Listing : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // A failed ASSERT_TRUE leaves SetUp at once, so nothing is written below a root that has
        // no server behind it. The mkpath of "cal/sub" also makes "cal", which the two files need.
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        QDir(server.root()).mkpath("cal/sub");
        QDir(server.root()).mkpath("empty");
        writeFile(server.root() + "/cal/home.ics", "BEGIN:VCALENDAR");
        writeFile(server.root() + "/cal/.hidden", "h");
    }

    std::shared_ptr<FTPSessionClass> session(const QString& folder)
    {
        // The session is only prepared here. The mode and the folder have to be set before the
        // caller starts a command.
        auto s = makeFtpSession(server.port());
        s->PassiveMode = GetParam();
        s->SetServerDirectoryPathName(folder);
        return s;
    }

    FtpTestServer server;
};

} // namespace

TEST_P(Listing, FullSessionListsTheFolderWithEitherCommand)
{
    QString listings[2];
    for (int invisible = 0; invisible < 2; ++invisible) {
        SCOPED_TRACE(invisible);
        // The server's transcript keeps growing over both rounds. Its length at this point lets
        // mid(before) cut out the commands of this round alone.
        const int before = static_cast<int>(server.transcript().size());
        auto s = session("cal");
        s->ShowInvisible = invisible == 1;
        s->StartGetDirList();
        ASSERT_TRUE(waitForEnds(*s));
        EXPECT_EQ(recorderOf(*s).successes, QStringList{"The file list has been transferred."});
        EXPECT_EQ(recorderOf(*s).errors, QStringList());
        // "DATA" holds the place of the mode's own data command, so one expected list serves both
        // parameters.
        EXPECT_EQ(shortTranscript(server.transcript().mid(before)),
                  withDataCommand({"USER tester", "PASS secret", "CWD cal", "TYPE A", "DATA", "PWD",
                                   invisible ? "LIST -a" : "LIST", "QUIT"},
                                  GetParam()));
        EXPECT_EQ(s->CurrentWorkingDirectory, "/cal");
        EXPECT_TRUE(recorderOf(*s).statuses.contains("Get full directory list for /cal"));
        listings[invisible] = s->DirectoryFileList;
    }
    // The plain LIST already shows .hidden on this server, so "LIST -a" must give the same text.
    // Neither listing holds "." or "..".
    EXPECT_EQ(namesIn(listings[0]), (QSet<QString>{"home.ics", ".hidden", "sub"}));
    EXPECT_TRUE(listings[0].endsWith("\r\n"));
    EXPECT_EQ(listings[0], listings[1]);
}

TEST_P(Listing, EmptyFolderGivesAnEmptyListAndSuccess)
{
    auto s = session("empty");
    s->StartGetDirList();
    ASSERT_TRUE(waitForEnds(*s));
    EXPECT_EQ(recorderOf(*s).successes, QStringList{"The file list has been transferred."});
    EXPECT_EQ(s->DirectoryFileList, "");
}

TEST_P(Listing, MissingFolderEndsWithTheServersRefusal)
{
    auto s = session("nowhere");
    s->StartGetDirList();
    ASSERT_TRUE(waitForEnds(*s));
    EXPECT_TRUE(recorderOf(*s).lastEnd().startsWith("Error: 550")) << recorderOf(*s).lastEnd().toStdString();
    EXPECT_EQ(s->DirectoryFileList, "");
    // The refusal ends the run by itself: no QUIT follows it, unlike after a successful listing.
    EXPECT_FALSE(server.transcript().contains("QUIT"));
}

TEST_P(Listing, OpenSessionListsWhereItStandsAndStaysOpen)
{
    auto s = session("cal");
    FTPSessionClass* raw = s.get();
    int step = 0;
    // The counter turns each success into the next command. Logon finds step 0 and starts
    // ChangeDir. The next success raises step from 1 to 2 and starts GetDirList. The third raises
    // it to 3 and starts nothing, which leaves the session open.
    recorderOf(*s).onSuccess = [raw, &step](const QString&) {
        if (step++ == 0)
            raw->ChangeDir();
        else if (step == 2)
            raw->GetDirList();
    };
    s->Logon();
    // Ends are counted over the whole life of the session: three here, and the Logoff below is
    // waited for as the fourth.
    ASSERT_TRUE(waitForEnds(*s, 3));
    EXPECT_EQ(recorderOf(*s).successes,
              (QStringList{"Logon Complete.", "Directory Change Complete.", "The file list has been transferred."}));
    EXPECT_EQ(namesIn(s->DirectoryFileList), (QSet<QString>{"home.ics", ".hidden", "sub"}));
    ASSERT_NE(s->CommandSocket, nullptr);
    EXPECT_TRUE(s->CommandSocket->IsConnected());
    EXPECT_FALSE(server.transcript().contains("TYPE A")) << "the open form sends no TYPE";

    s->Logoff();
    ASSERT_TRUE(waitForEnds(*s, 4));
    EXPECT_EQ(recorderOf(*s).lastEnd(), "Logoff Complete.");
}

TEST_P(Listing, RepliesAndDataInOnePacketStillGiveTheWholeListing)
{
    FtpTestServer::Options options;
    options.merge150And226 = true;
    // The options go in at construction, so the fixture's server, already running with its
    // defaults, can't serve this test.
    FtpTestServer merged(options);
    ASSERT_TRUE(merged.isRunning());
    QDir(merged.root()).mkpath("cal");
    writeFile(merged.root() + "/cal/home.ics", "x");
    auto s = makeFtpSession(merged.port());
    s->PassiveMode = GetParam();
    s->SetServerDirectoryPathName("cal");
    s->StartGetDirList();
    ASSERT_TRUE(waitForEnds(*s));
    EXPECT_EQ(recorderOf(*s).successes, QStringList{"The file list has been transferred."});
    EXPECT_EQ(namesIn(s->DirectoryFileList), QSet<QString>{"home.ics"});
}

TEST_P(Listing, DataConnectionNeverClosedEndsWithTheTimeOut)
{
    FtpTestServer::Options options;
    options.holdData = true;
    FtpTestServer holding(options);
    ASSERT_TRUE(holding.isRunning());
    QDir(holding.root()).mkpath("cal");
    writeFile(holding.root() + "/cal/home.ics", "x");
    auto s = makeFtpSession(holding.port());
    s->PassiveMode = GetParam();
    s->SetServerDirectoryPathName("cal");
    // The short time-out belongs to the session. The 20000 given to waitForEnds is the test's own,
    // much longer limit, so the session's report comes first.
    s->Timeout = 1500;
    s->StartGetDirList();
    ASSERT_TRUE(waitForEnds(*s, 1, 20000));
    EXPECT_EQ(recorderOf(*s).successes, QStringList()) << "no success before the data connection closes";
    EXPECT_EQ(recorderOf(*s).lastEnd(), "Error: The connection timed out. Ending session.");
    EXPECT_TRUE(holding.transcript().contains("NOOP")) << "the wait asks the server while it waits";
}

// The generator turns true and false into readable suffixes, so a failure names its mode. Suffixes
// must differ within the suite.
INSTANTIATE_TEST_SUITE_P(Modes, Listing, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST(ListingOrder, ReplyBeforeTheDataWaitsForTheListing)
{
    ScriptedFtpServer server;
    server.replies["PWD"] = "257 \"/cal\" is the current directory.\r\n";
    server.listing = "-rw-r--r--   1 web web 12 Jan 15 10:31 home.ics\r\n";
    // With the final reply ahead of the data, success may be reported only once the listing is in.
    // The NOOP checked below shows that the session kept the command connection busy meanwhile,
    // and QUIT still comes last.
    server.listingAfterReply = true;
    auto s = makeFtpSession(server.port());
    s->StartGetDirList();
    ASSERT_TRUE(waitForEnds(*s));
    EXPECT_EQ(recorderOf(*s).successes, QStringList{"The file list has been transferred."});
    EXPECT_EQ(s->DirectoryFileList, QString::fromLatin1(server.listing));
    EXPECT_TRUE(server.commands.contains("NOOP"));
    EXPECT_EQ(server.commands.last(), "QUIT");
}
