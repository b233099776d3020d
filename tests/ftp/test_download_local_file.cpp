// What a download does to the local disk when the target's name is a symbolic link, or the disk is full, for every
// kind of download (full and open sessions, single files and trees, the resume), against pyftpdlib.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/full_file_system.h"
#include "support/wait.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include <unistd.h>

using namespace testsupport;

namespace {

struct DownloadKind
{
    const char* name; // also the test's name
    // The local folder (below the session's local folder) where the file "small.bin" lands.
    const char* landsIn;
    // Starts the download of "small.bin" (one file: from the server's top folder; a tree: the folder /pub/tree).
    std::function<void(FTPSessionClass&)> start;
    int ends;               // the reports the run makes (an open session reports its logon first)
    const char* completion; // its last report when it succeeds
};

void afterLogon(FTPSessionClass& s, std::function<void(FTPSessionClass&)> command)
{
    FTPSessionClass* raw = &s;
    recorderOf(s).onSuccess = [raw, command](const QString& message) {
        if (message == "Logon Complete.")
            command(*raw);
    };
    s.Logon();
}

const DownloadKind kKinds[] = {
    {"FullSessionFile", "",
     [](FTPSessionClass& s) {
         s.AddFileName("small.bin");
         s.StartGetFile();
     },
     1, "File Transfer Complete."},
    {"OpenSessionFile", "",
     [](FTPSessionClass& s) {
         afterLogon(s, [](FTPSessionClass& open) {
             open.AddFileName("small.bin");
             open.GetSingleFile();
         });
     },
     2, "File Transfer Complete."},
    {"FullSessionTree", "tree/",
     [](FTPSessionClass& s) {
         s.SetServerDirectoryPathName("/pub/tree");
         s.StartGetDir();
     },
     1, "Directory Transfer Complete."},
    {"OpenSessionTree", "tree/",
     [](FTPSessionClass& s) {
         s.SetServerDirectoryPathName("/pub/tree");
         afterLogon(s, [](FTPSessionClass& open) { open.GetDir(); });
     },
     2, "Directory Transfer Complete."},
};

void PrintTo(const DownloadKind& kind, std::ostream* os)
{
    *os << kind.name;
}

class DownloadTarget : public ::testing::TestWithParam<DownloadKind>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        QDir(server.root()).mkpath("pub/tree");
        writeFile(server.root() + "/small.bin", "from the server");
        writeFile(server.root() + "/pub/tree/small.bin", "from the server");
    }

    // Runs the download kind with `folder` as the session's local folder; its last report.
    QString download(const DownloadKind& kind, const QString& folder)
    {
        session = makeFtpSession(server.port());
        session->SetLocalDirectoryPathName(folder + "/");
        kind.start(*session);
        if (!waitForEnds(*session, kind.ends, 20000))
            return "<no end>";
        return recorderOf(*session).lastEnd();
    }

    FtpTestServer server;
    QTemporaryDir local;
    std::shared_ptr<FTPSessionClass> session;
};

} // namespace

// A link at the target's name that points out of the folder: the download replaces the link itself by the file
// and never writes into what it points to.
TEST_P(DownloadTarget, ReplacesALinkAtTheTargetsNameWithoutWritingThroughIt)
{
    const DownloadKind& kind = GetParam();
    const QString outside = local.filePath("outside.bin");
    writeFile(outside, "the user's own file");
    const QString folder = local.filePath("sym");
    const QString target = folder + "/" + kind.landsIn + "small.bin";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(target).constData()), 0);

    EXPECT_EQ(download(kind, folder), QString::fromLatin1(kind.completion));
    EXPECT_EQ(readFile(outside), "the user's own file");
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(readFile(target), "from the server");
}

// A disk with no room left: the download fails, the old local file keeps every byte and no temporary file stays.
TEST_P(DownloadTarget, OntoAFullDiskFailsAndKeepsTheOldFile)
{
    const DownloadKind& kind = GetParam();
    FullFileSystem disk(local.filePath("full"));
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    const QString target = disk.folder() + "/" + kind.landsIn + "small.bin";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
    writeFile(target, "the old copy");
    disk.fill();

    EXPECT_EQ(download(kind, disk.folder()), "Error writing local file: small.bin");
    EXPECT_FALSE(recorderOf(*session).successes.contains(QString::fromLatin1(kind.completion)));
    EXPECT_EQ(readFile(target), "the old copy");
    QStringList expected{"small.bin"};
    if (QFileInfo(target).path() == disk.folder())
        expected.prepend(".filler");
    EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden), expected)
        << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Kinds, DownloadTarget, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The resume appends to the local file in place: a link at its name is refused before anything is sent or written.
TEST(DownloadResume, RefusesALinkAtTheFilesName)
{
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    writeFile(server.root() + "/small.bin", "from the server, longer");
    QTemporaryDir local;
    const QString outside = local.filePath("outside.bin");
    writeFile(outside, "from the");
    QDir(local.path()).mkdir("sym");
    const QString target = local.filePath("sym/small.bin");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(target).constData()), 0);

    auto s = makeFtpSession(server.port());
    s->SetLocalDirectoryPathName(local.filePath("sym") + "/");
    afterLogon(*s, [](FTPSessionClass& open) {
        open.AddFileName("small.bin");
        open.RestartGetSingleFile();
    });
    ASSERT_TRUE(waitForEnds(*s, 2, 20000));
    EXPECT_EQ(recorderOf(*s).lastEnd(), "Error writing local file: small.bin");
    EXPECT_EQ(readFile(outside), "from the");
    EXPECT_TRUE(QFileInfo(target).isSymLink());
}
