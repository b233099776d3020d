// Tree walks find their folder records whatever form of the path the server's PWD reply uses, and a tree download
// of the server's root mirrors it straight into the local folder.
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

// Each folder test loops over the forms below with a new scripted server and session, so no case
// inherits another's folders or replies. The form is set on the server before the session starts,
// the walk runs to its recorded end, and the tree left behind is compared whole. The root test
// instead runs against a real server, once per data connection mode.
struct PwdForm
{
    const char* name;
    std::function<QString(const QString&)> form;
};

// "/www/cal" becomes "/www/cal/" in the first form and "//www//cal" in the second. The root is
// left alone in the first, as a slash added to it would double it.
const std::vector<PwdForm> kForms = {
    {"trailing slash", [](const QString& path) { return path == "/" ? path : path + "/"; }},
    {"doubled slashes", [](const QString& path) { return QString(path).replace("/", "//"); }},
};

// /www/cal with a file and a subfolder with a file, and a sentinel beside it.
void addTree(ScriptedFtpServer& server)
{
    server.folders = {"/www", "/www/cal", "/www/cal/sub"};
    server.files = {{"/www/cal/a.ics", "A"}, {"/www/cal/sub/b.ics", "B"}, {"/www/keep.ics", "K"}};
}

} // namespace

TEST(TreeWalkPaths, DownloadFindsFoldersInEveryPwdForm)
{
    for (const PwdForm& form : kForms) {
        SCOPED_TRACE(form.name);
        ScriptedFtpServer server;
        addTree(server);
        server.pwdForm = form.form;
        QTemporaryDir local;
        auto s = makeFtpSession(server.port());
        s->SetServerDirectoryPathName("/www/cal");
        s->SetLocalDirectoryPathName(local.path() + "/");
        s->StartGetDir();
        // A fatal assertion leaves the whole test, so after a walk that never ends the remaining
        // forms do not run.
        ASSERT_TRUE(waitForEnds(*s));
        EXPECT_EQ(recorderOf(*s).lastEnd(), "Directory Transfer Complete.");
        // The walked folder itself is recreated as "cal/" inside the local one. Folders are listed
        // with a closing slash and empty content, and the missing "keep.ics" shows that the walk
        // did not climb to the parent.
        EXPECT_EQ(
            treeOf(local.path()),
            (QMap<QString, QByteArray>{{"cal/", ""}, {"cal/a.ics", "A"}, {"cal/sub/", ""}, {"cal/sub/b.ics", "B"}}));
    }
}

TEST(TreeWalkPaths, DeletionFindsFoldersInEveryPwdForm)
{
    for (const PwdForm& form : kForms) {
        SCOPED_TRACE(form.name);
        ScriptedFtpServer server;
        addTree(server);
        server.pwdForm = form.form;
        auto s = makeFtpSession(server.port());
        s->SetServerDirectoryPathName("/www/cal");
        s->StartDeleteDir();
        ASSERT_TRUE(waitForEnds(*s));
        EXPECT_EQ(recorderOf(*s).lastEnd(), "The directory has been deleted.");
        // Comparing the full sets catches both a leftover "/www/cal/sub" and a deletion that
        // reached the parent or the sentinel.
        EXPECT_EQ(server.folders, QSet<QString>{"/www"});
        EXPECT_EQ(server.files.keys(), QStringList{"/www/keep.ics"});
    }
}

class RootDownload : public ::testing::TestWithParam<bool>
{
};

TEST_P(RootDownload, RootIsMirroredIntoTheLocalFolder)
{
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning());
    QDir(server.root()).mkpath("pub/cal");
    writeFile(server.root() + "/top.ics", "T");
    writeFile(server.root() + "/pub/cal/a.ics", randomBytes(5000, 4));
    QTemporaryDir local;
    auto s = makeFtpSession(server.port());
    s->PassiveMode = GetParam();
    s->SetServerDirectoryPathName("/");
    s->SetLocalDirectoryPathName(local.path() + "/");
    s->StartGetDir();
    ASSERT_TRUE(waitForEnds(*s, 1, 30000));
    EXPECT_EQ(recorderOf(*s).lastEnd(), "Directory Transfer Complete.");
    // The root adds no folder level of its own, so "top.ics" lands directly in the local folder
    // and both trees must be equal.
    EXPECT_EQ(treeOf(local.path()), treeOf(server.root())) << recorderOf(*s).responses.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, RootDownload, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });
