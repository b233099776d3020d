// Folder-tree uploads (StartPutDir, PutDir) and the open-session single-file upload (PutSingleFile) against
// pyftpdlib in passive and active mode; the server's tree is compared file by file.
#include "ftp/ftp_command_socket.h"
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Runs each upload test twice, with the parameter deciding the session's PassiveMode. SetUp builds
// a local tree, session() points a new session at that tree and a server folder, and the tests
// compare what arrived under the server's root with expectedTree(). The server and both temporary
// folders belong to the fixture, so each test starts with an empty server root, while sessions
// made within one test share that server and its transcript.
class TreeUpload : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server.
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        // The local tree: nested folders, an empty folder, an empty file, a dotfile, a folder named "UP", a file
        // whose name begins with "*", and links pointing out of the tree.
        const QString site = local.filePath("site");
        // mkpath also creates the parents, so this one call yields two folders, css and css/img.
        QDir(site).mkpath("css/img");
        QDir(site).mkpath("empty");
        QDir(site).mkpath("UP");
        writeFile(site + "/index.html", "<html>");
        writeFile(site + "/.htaccess", "deny");
        writeFile(site + "/nothing.txt", "");
        writeFile(site + "/*x", "star");
        writeFile(site + "/UP/u.txt", "under UP");
        writeFile(site + "/css/img/logo.png", randomBytes(70000));
        QDir(outside.path()).mkdir("folder");
        writeFile(outside.filePath("secret.txt"), "secret");
        writeFile(outside.filePath("folder/inner.txt"), "secret");
        // The targets lie in a second temporary folder, so a followed link would show up as an
        // additional file or folder in the server's tree.
        QFile::link(outside.filePath("secret.txt"), site + "/link.txt");
        QFile::link(outside.filePath("folder"), site + "/linkdir");
    }

    // Folders are keys ending in "/" with an empty value. nothing.txt and both links are absent on
    // purpose, and because the maps are compared whole, an additional entry fails as surely as a
    // lacking one. The comparison needs randomBytes(70000) to give the same bytes here as in
    // SetUp.
    QMap<QString, QByteArray> expectedTree(const QString& top) const
    {
        return {{top + "/", ""},
                {top + "/index.html", "<html>"},
                {top + "/.htaccess", "deny"},
                {top + "/*x", "star"},
                {top + "/UP/", ""},
                {top + "/UP/u.txt", "under UP"},
                {top + "/css/", ""},
                {top + "/css/img/", ""},
                {top + "/css/img/logo.png", randomBytes(70000)},
                {top + "/empty/", ""}};
    }

    std::shared_ptr<FTPSessionClass> session(const QString& serverFolder)
    {
        auto s = makeFtpSession(server.port());
        s->PassiveMode = GetParam();
        s->SetLocalFolderItem(local.filePath("site"));
        s->SetServerDirectoryPathName(serverFolder);
        return s;
    }

    FtpTestServer server;
    QTemporaryDir local;
    QTemporaryDir outside;
};

} // namespace

TEST_P(TreeUpload, TreeArrivesInANewServerFolderAndAgainWithoutMakingFolders)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The server outlives both rounds, so the transcript is cut at its earlier length;
        // otherwise the second round would still see the first round's five MKDs.
        const int before = static_cast<int>(server.transcript().size());
        auto s = session("www");
        s->StartPutDir();
        ASSERT_TRUE(waitForEnds(*s, 1, 30000));
        EXPECT_EQ(recorderOf(*s).successes, QStringList{"Directory Transfer Complete."})
            << recorderOf(*s).lastEnd().toStdString();
        EXPECT_EQ(treeOf(server.root()), expectedTree("www"));
        const QStringList run = shortTranscript(server.transcript().mid(before));
        // In round 0 the names show a depth-first walk that makes each folder from inside its
        // parent: "MKD img" is sent while standing in css. In round 1 the folders exist, so no MKD
        // is expected.
        const QStringList makes = run.filter(QRegularExpression("^MKD "));
        if (round == 0)
            EXPECT_EQ(makes, (QStringList{"MKD www", "MKD UP", "MKD css", "MKD img", "MKD empty"}));
        else
            EXPECT_EQ(makes, QStringList());
        // One TYPE serves all five files stored.
        EXPECT_EQ(run.filter("TYPE").size(), 1);
        EXPECT_EQ(run.mid(0, 3), (QStringList{"USER tester", "PASS secret", "CWD www"}));
        EXPECT_EQ(run.mid(run.size() - 2), (QStringList{"CDUP", "QUIT"}));
        EXPECT_FALSE(run.contains("STOR nothing.txt")) << "an empty file is left out";
        EXPECT_FALSE(run.join('|').contains("link")) << "links out of the tree are not followed";
    }
}

TEST_P(TreeUpload, OpenSessionPutsTheTreeAndAFileWhereItStands)
{
    QDir(server.root()).mkdir("www");
    writeFile(local.filePath("single.ics"), randomBytes(5000));
    auto s = session("www");
    FTPSessionClass* raw = s.get();
    const QString single = local.filePath("single.ics");
    // Each success report starts the next command, and "File Transfer Complete." matches no
    // branch, which ends the chain after four reports.
    recorderOf(*s).onSuccess = [raw, single](const QString& message) {
        if (message == "Logon Complete.")
            raw->ChangeDir();
        else if (message == "Directory Change Complete.")
            raw->PutDir();
        else if (message == "Directory Transfer Complete.") {
            raw->SetLocalFolderItem(single);
            raw->PutSingleFile();
        }
    };
    s->Logon();
    ASSERT_TRUE(waitForEnds(*s, 4, 30000));
    EXPECT_EQ(recorderOf(*s).successes, (QStringList{"Logon Complete.", "Directory Change Complete.",
                                                     "Directory Transfer Complete.", "File Transfer Complete."}))
        << recorderOf(*s).lastEnd().toStdString();
    QMap<QString, QByteArray> expected = expectedTree("www");
    // The tree walk ends with the CDUP out of its top folder: the next file lands one folder up.
    expected.insert("single.ics", randomBytes(5000));
    EXPECT_EQ(treeOf(server.root()), expected);
    ASSERT_NE(s->CommandSocket, nullptr);
    EXPECT_TRUE(s->CommandSocket->IsConnected());
    EXPECT_FALSE(server.transcript().contains("QUIT"));
}

TEST_P(TreeUpload, MissingLocalFolderEndsBeforeLoggingOn)
{
    auto s = session("www");
    s->SetLocalDirectoryPathName(local.filePath("nowhere") + "/");
    s->StartPutDir();
    ASSERT_TRUE(waitForEnds(*s));
    EXPECT_EQ(recorderOf(*s).lastEnd(), "Cannot find this path: " + local.filePath("nowhere") + "/");
    // Gives a late logon time to reach the server before its absence is checked.
    drainEvents(50);
    // Joining makes this a substring search; contains() on the list would match only an entry
    // equal to "USER" and miss "USER tester".
    EXPECT_FALSE(server.transcript().join('|').contains("USER"));
}

TEST_P(TreeUpload, RefusedFolderEndsWithTheServersReply)
{
    FtpTestServer::Options options;
    options.overrides["MKD"] = "550 Permission denied.";
    // session() connects to the fixture's server, so this test sets up its own session against the
    // refusing one.
    FtpTestServer refusing(options);
    ASSERT_TRUE(refusing.isRunning());
    auto s = makeFtpSession(refusing.port());
    s->PassiveMode = GetParam();
    s->SetLocalFolderItem(local.filePath("site"));
    s->SetServerDirectoryPathName("www");
    s->StartPutDir();
    ASSERT_TRUE(waitForEnds(*s));
    EXPECT_TRUE(recorderOf(*s).lastEnd().startsWith("Error: 550 Permission denied."))
        << recorderOf(*s).lastEnd().toStdString();
    // The whole transcript is compared: CWD fails on the absent folder, MKD is refused, and
    // nothing follows, not even QUIT.
    EXPECT_EQ(shortTranscript(refusing.transcript()),
              (QStringList{"USER tester", "PASS secret", "CWD www", "MKD www"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, TreeUpload, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });
