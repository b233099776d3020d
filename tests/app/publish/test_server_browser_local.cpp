// The Configs tab's server browser in Local mode on a temporary folder: listing, walking down and back, folder
// creation, deletion (never through a link, never the home folder nor a folder above it, a failure said as such),
// and a path that does not resolve.
#include "tests/app/publish/browser_fixture.h"

#include "app/publish/server_folders.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace browsertest;
using namespace publishtest;

namespace {

// Marks a file or folder immutable (not even root may remove it or what a folder holds) for the object's lifetime.
class ImmutableFlag
{
public:
    explicit ImmutableFlag(const QString& path) : m_path(QFile::encodeName(path)) {}
    ~ImmutableFlag()
    {
        if (m_set)
            change(false);
    }
    bool set() { return m_set = change(true); }

private:
    bool change(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }

    QByteArray m_path;
    bool m_set = false;
};

class LocalBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = home.path() + "/site";
        mkdirs(root + "/sub/inner");
        mkdirs(root + "/.hiddendir");
        startuptest::writeBytes(root + "/a.ics", "x");
        startuptest::writeBytes(root + "/b.txt", "x");
        startuptest::writeBytes(root + "/.hidden.ics", "x");
        startuptest::writeBytes(outside.filePath("target.txt"), "keep me");
        mkdirs(outside.filePath("targetdir/inner"));
        startuptest::writeBytes(outside.filePath("targetdir/inner/keep.txt"), "keep me too");
        QFile::link(outside.filePath("targetdir"), root + "/dirlink");
    }
    void TearDown() override
    {
        orrimo::OptionKeyHeld() = [] { return false; };
    }

    void showLocal(orrimo::Window1& w, const QString& path)
    {
        w.control<QComboBox>(QStringLiteral("Pup_Protocole"))->setCurrentIndex(1);
        field(w, "iPHPPath")->setText(path);
        w.pathencours = path;
        w.browseserverpush();
    }

    testsupport::TempHome home;
    QTemporaryDir outside;
    QString root;
};

QStringList sorted(QStringList rows, int from)
{
    std::sort(rows.begin() + from, rows.end());
    return rows;
}

} // namespace

TEST_F(LocalBrowserTest, ListsFoldersFirstWalksDownAndBack)
{
    PublishWindow w({QStringLiteral("A")});
    showLocal(*w, root);
    // A link to a folder is listed as a file: a double click never leads out through it.
    EXPECT_EQ(sorted(serverRows(*w), 1), QStringList({"D:sub", "C:a.ics", "F:b.txt", "F:dirlink"}));
    EXPECT_TRUE(serverList(*w)->isEnabled());
    EXPECT_FALSE(controlShown(*w, "PW_PHP"));

    w->ListBox_server_CellDblClick(2, rowNamed(serverList(*w), 2, "dirlink"), 0, 0);
    EXPECT_EQ(field(*w, "iPHPPath")->text(), root);
    w->ListBox_server_CellDblClick(2, rowNamed(serverList(*w), 2, "sub"), 0, 0);
    EXPECT_EQ(QDir(field(*w, "iPHPPath")->text()).absolutePath(), root + "/sub");
    EXPECT_EQ(serverRows(*w), QStringList({"D:inner"}));

    w->control<QCheckBox>(QStringLiteral("CB_ShowFolder"))->setChecked(true);
    w->ListBox_server_CellDblClick(2, 1, 0, 0);
    EXPECT_EQ(serverRows(*w), QStringList({":No folder at this level"}));
    // Selecting the message of an empty folder goes up one level.
    serverList(*w)->SelectCell(2, 1);
    EXPECT_EQ(QDir(field(*w, "iPHPPath")->text()).absolutePath(), root + "/sub");
    w->Back_folder_Action();
    EXPECT_EQ(QDir(field(*w, "iPHPPath")->text()).absolutePath(), root);
    EXPECT_EQ(serverRows(*w), QStringList({"D:sub"}));

    // Only entries whose names begin with ".": nothing to show.
    w->control<QCheckBox>(QStringLiteral("CB_ShowFolder"))->setChecked(false);
    mkdirs(root + "/dots/.d");
    startuptest::writeBytes(root + "/dots/.f.ics", "x");
    showLocal(*w, root + "/dots");
    EXPECT_EQ(serverRows(*w), QStringList({":No file or folder at this level"}));
}

TEST_F(LocalBrowserTest, AnUnresolvablePathListsDocumentsAndKeepsTheTypedText)
{
    mkdirs(platform::SpecialFolder::Documents().path() + "/inDocuments");
    PublishWindow w({QStringLiteral("A")});
    showLocal(*w, QStringLiteral("relative/path"));
    EXPECT_EQ(field(*w, "iPHPPath")->text(), QStringLiteral("relative/path"));
    EXPECT_TRUE(serverRows(*w).contains("D:inDocuments")) << serverRows(*w).join(u',').toStdString();
}

TEST_F(LocalBrowserTest, AddFolderCreatesItInTheListedFolder)
{
    PublishWindow w({QStringLiteral("A")});
    showLocal(*w, root);
    w->PB_NewFolder_Action();
    EXPECT_EQ(field(*w, "EF_NewFolder")->text(), QStringLiteral("NewFolder4"));
    field(*w, "EF_NewFolder")->setText(QStringLiteral("made"));
    w->EF_NewFolder_KeyDown(QString(QChar(3)));
    EXPECT_TRUE(QFileInfo(root + "/made").isDir());
    EXPECT_TRUE(serverRows(*w).contains("D:made"));
    EXPECT_FALSE(controlShown(*w, "EF_NewFolder"));

    for (const char* bad : {"..", "../escaped", "a/b"}) {
        SCOPED_TRACE(bad);
        w->PB_NewFolder_Action();
        field(*w, "EF_NewFolder")->setText(QString::fromLatin1(bad));
        w->EF_NewFolder_KeyDown(QString(QChar(13)));
        EXPECT_EQ(configsMessage(*w), QStringLiteral("This folder name cannot be used"));
    }
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/escaped"));
    EXPECT_FALSE(QFileInfo::exists(root + "/a"));
}

TEST_F(LocalBrowserTest, DeleteFolderNeedsAltForContentAndNeverFollowsLinks)
{
    const QString full = root + "/full";
    mkdirs(full + "/deeper");
    startuptest::writeBytes(full + "/deeper/c.ics", "x");
    QFile::link(outside.filePath("target.txt"), full + "/filelink");
    QFile::link(outside.path(), full + "/deeper/outsidelink");
    PublishWindow w({QStringLiteral("A")});
    showLocal(*w, root);
    field(*w, "iPHPPath")->setText(full);

    w->Delete_Folder_Action();
    EXPECT_TRUE(configsMessage(*w).startsWith(QStringLiteral("Directory is not empty.")));
    EXPECT_TRUE(QFileInfo(full + "/deeper/c.ics").exists());

    orrimo::OptionKeyHeld() = [] { return true; };
    w->Delete_Folder_Action();
    EXPECT_FALSE(QFileInfo::exists(full));
    EXPECT_EQ(configsMessage(*w), QStringLiteral("Directory has been removed"));
    EXPECT_EQ(field(*w, "iPHPPath")->text(), root);
    EXPECT_FALSE(serverRows(*w).contains("D:full"));
    EXPECT_EQ(startuptest::readBytes(outside.filePath("target.txt")), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(outside.filePath("targetdir")).isDir());

    // An empty folder goes without Alt.
    orrimo::OptionKeyHeld() = [] { return false; };
    mkdirs(root + "/empty");
    field(*w, "iPHPPath")->setText(root + "/empty");
    w->Delete_Folder_Action();
    EXPECT_FALSE(QFileInfo::exists(root + "/empty"));
}

// The folder deleted is the one the path shows once "." and ".." are resolved: a link anywhere in it, "/", the
// home folder and every folder above it are refused, with Alt held, and nothing is deleted.
TEST_F(LocalBrowserTest, DeleteFolderRefusals)
{
    const QByteArray savedHome = qgetenv("HOME");
    const QString user = home.path() + "/anc/home/user";
    mkdirs(user + "/Documents");
    startuptest::writeBytes(user + "/notes.txt", "mine");
    qputenv("HOME", QFile::encodeName(user));
    PublishWindow w({QStringLiteral("A")});
    showLocal(*w, root);
    orrimo::OptionKeyHeld() = [] { return true; };
    const QString cannot = QStringLiteral("This folder cannot be deleted");
    const QString incorrect = QStringLiteral("The path is not correct");
    const struct
    {
        QString path;
        QString message;
    } cases[] = {
        {QStringLiteral("not absolute"), incorrect},
        {root + "/a.ics", incorrect},
        {root + "/no such folder", incorrect},
        {QStringLiteral("/"), cannot},
        {QStringLiteral("/tmp/.."), cannot},
        {user, cannot},
        {user + "/", cannot},
        {user + "/Documents/..", cannot},
        {home.path() + "/anc/home", cannot},
        {home.path() + "/anc", cannot},
        {home.path() + "/anc/home/user/../", cannot},
        {root + "/dirlink", cannot},
        {root + "/dirlink/.", cannot},
        {root + "/dirlink/inner/..", cannot},
        {root + "/dirlink/inner", cannot},
        {root + "/sub/../dirlink/inner", cannot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        field(*w, "iPHPPath")->setText(c.path);
        w->Delete_Folder_Action();
        EXPECT_EQ(configsMessage(*w), c.message);
        EXPECT_EQ(field(*w, "iPHPPath")->text(), c.path);
    }
    qputenv("HOME", savedHome);
    EXPECT_TRUE(QFileInfo(root + "/sub/inner").isDir());
    EXPECT_EQ(startuptest::readBytes(outside.filePath("targetdir/inner/keep.txt")), QByteArray("keep me too"));
    EXPECT_EQ(startuptest::readBytes(user + "/notes.txt"), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo(user + "/Documents").isDir());
    EXPECT_TRUE(QFileInfo::exists(root + "/a.ics"));
}

// A deletion that meets an error stops there and says so: a file that cannot be removed inside the tree (with
// Alt), an empty folder that its parent does not let go (without Alt). Root may remove any file, so the files
// are made immutable.
TEST_F(LocalBrowserTest, DeleteFolderThatFailsSaysWhy)
{
    mkdirs(root + "/full/deeper");
    startuptest::writeBytes(root + "/full/deeper/locked.ics", "x");
    mkdirs(root + "/held/empty");
    ImmutableFlag lockedFile(root + "/full/deeper/locked.ics");
    ImmutableFlag heldFolder(root + "/held");
    if (!lockedFile.set() || !heldFolder.set())
        GTEST_SKIP() << "this file system cannot mark files immutable";
    PublishWindow w({QStringLiteral("A")});
    const struct
    {
        QString path;
        bool alt;
        QString failed; // the path the message names
    } cases[] = {
        {root + "/full", true, root + "/full/deeper/locked.ics"},
        {root + "/held/empty", false, root + "/held/empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        showLocal(*w, root);
        const bool alt = c.alt;
        orrimo::OptionKeyHeld() = [alt] { return alt; };
        field(*w, "iPHPPath")->setText(c.path);
        w->Delete_Folder_Action();
        EXPECT_EQ(configsMessage(*w), QStringLiteral("The folder could not be deleted: ") + c.failed +
                                          QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EPERM)));
        EXPECT_TRUE(QFileInfo::exists(c.failed));
        EXPECT_EQ(field(*w, "iPHPPath")->text(), root);
    }
}

// Pictures of the Configs tab and the "Browse server" tab, each with a listing made by the handlers, written
// into the build tree (tests/screenshots/) for review by eye.
TEST_F(LocalBrowserTest, PicturesOfBothTabsWithAListing)
{
    startuptest::writeBytes(root + "/Home.ics", QByteArray(2048, 'x'));
    startuptest::writeBytes(root + "/Work.ics", QByteArray(123456, 'x'));
    PublishWindow w({QStringLiteral("A")});
    showLocal(*w, root);
    w->path[0] = root;
    w->protocole[0] = 1;
    w->list_TabPanel_Remove(0);
    selectRows(removeList(*w), 1, {"Home.ics", "Work.ics"});
    ASSERT_GT(serverList(*w)->Rows(), 3);
    ASSERT_GT(removeList(*w)->Rows(), 2);

    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    w->resize(orrimo::Window1::kWidth, orrimo::Window1::kHeight);
    for (const auto& [page, name] : {std::pair{0, "browser_configs.png"}, std::pair{4, "browser_remove.png"}}) {
        w->TabPanel1()->setValue(page);
        EXPECT_TRUE(w->grab().save(dir + u'/' + QString::fromLatin1(name)));
    }
}
