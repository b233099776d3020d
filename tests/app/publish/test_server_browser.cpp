// The Configs tab's server browser against pyftpdlib on port 21 of 127.0.15.x: listing (folders first), walking
// down and back, folder creation and deletion, a listing that answers after a newer one, hostile listed names;
// and the rows made from a fixed listing text.
#include "tests/app/publish/browser_fixture.h"

#include "app/publish/listing_entries.h"
#include "app/publish/server_browser.h"
#include "app/publish/server_folders.h"

#include <gtest/gtest.h>

using namespace browsertest;
using namespace publishtest;

namespace {

class ServerBrowserTest : public ::testing::Test
{
protected:
    // OptionKeyHeld returns a reference to a function that outlives the test, so a replacement
    // reporting Alt as held would carry over into later tests. gtest runs TearDown even when an
    // ASSERT ended the body early.
    void TearDown() override
    {
        orrimo::OptionKeyHeld() = [] { return false; };
    }
    testsupport::TempHome home;
};

// A prefix is compared because the commands looked for may be followed by an argument, as RMD is
// by its folder.
bool hasLineStarting(const QStringList& lines, const QString& start)
{
    for (const QString& l : lines)
        if (l.startsWith(start))
            return true;
    return false;
}

} // namespace

TEST(ServerBrowserPaths, BackGoesUpOneFolderOfTheListedPath)
{
    // One step up removes the last component and keeps the slash before it: "/a/b/" gives "/a/",
    // and "/www/cal" gives "/www/" although it has no final slash. Where no earlier slash exists,
    // only the final one goes, so "www/" becomes "www" and "/" becomes empty.
    const struct
    {
        const char* listed;
        const char* parent;
    } cases[] = {{"/a/b/", "/a/"}, {"/a/", "/"},          {"/", ""}, {"www/cal/", "www/"},
                 {"www/", "www"},  {"/www/cal", "/www/"}, {"", ""},  {"a//", "a/"}};
    for (const auto& c : cases) {
        // Names the path in the failure output, since the cases share the same two checks.
        SCOPED_TRACE(c.listed);
        EXPECT_EQ(orrimo::ParentServerPath(QString::fromLatin1(c.listed)), QString::fromLatin1(c.parent));
        // Whatever Back leaves in the path field is listed as a folder path.
        EXPECT_TRUE(orrimo::ListedServerPath(QString::fromLatin1(c.parent)).endsWith(u'/'));
    }
}

TEST_F(ServerBrowserTest, RowsFromAListingAreFoldersFirstThenFilesInListingOrder)
{
    PublishWindow w({QStringLiteral("A")});
    // The first letter of a line, not the name, makes a folder, so x.ics is one here. The last
    // line has no line end and gives no row: a listing cut off in transit could hold half a name
    // there.
    const QString listing = QStringLiteral("-rw-r--r--   1 o g   12 Jan 15 10:31 a.ics\r\n"
                                           "drwxr-xr-x   2 o g 4096 Jan 15 10:31 sub\r\n"
                                           "-rw-r--r--   1 o g   12 Jan 15 10:31 b.txt\r\n"
                                           "-rw-r--r--   1 o g   12 Jan 15 10:31 calendar.ics.bak\r\n"
                                           "drwxr-xr-x   2 o g 4096 Jan 15 10:31 x.ics\r\n"
                                           "-rw-r--r--   1 o g   12 Jan 15 10:31 c.ics\r\n"
                                           "-rw-r--r--   1 o g   12 Jan 15 10:31 cut.ics");
    orrimo::FillServerBrowser(*w, orrimo::ReadListing(listing));
    // Each row is written as its kind and its name: D for a folder, C for a calendar, F for
    // another file. calendar.ics.bak is an F because .ics must be the ending.
    EXPECT_EQ(serverRows(*w), QStringList({"D:sub", "D:x.ics", "C:a.ics", "F:b.txt", "F:calendar.ics.bak", "C:c.ics"}));
    EXPECT_TRUE(serverList(*w)->isEnabled());

    // With the box checked only folders become rows. The list is filled again from the same text,
    // so the files missing below were left out by the box and not by the listing.
    w->control<QCheckBox>(QStringLiteral("CB_ShowFolder"))->setChecked(true);
    orrimo::FillServerBrowser(*w, orrimo::ReadListing(listing));
    EXPECT_EQ(serverRows(*w), QStringList({"D:sub", "D:x.ics"}));

    // An empty listing still gives one row, the message, with nothing before the colon as its
    // kind. Its wording depends on the check box.
    orrimo::FillServerBrowser(*w, orrimo::ReadListing(QString()));
    EXPECT_EQ(serverRows(*w), QStringList({":No folder at this level"}));
    w->control<QCheckBox>(QStringLiteral("CB_ShowFolder"))->setChecked(false);
    // The "total" line is no entry, so this listing counts as empty too.
    orrimo::FillServerBrowser(*w, orrimo::ReadListing(QStringLiteral("total 0\r\n")));
    EXPECT_EQ(serverRows(*w), QStringList({":No file or folder at this level"}));
}

// A server file named "cr<CR>x.ics": the lone CR ends no line, so the browser shows no "cr" but counts a name it
// cannot show.
TEST(ServerBrowserListing, LoneCrStaysInItsNameWhichIsNotShown)
{
    // The first line ends in CR LF and the second in LF alone; both are accepted as line ends,
    // while the CR inside the first name is not.
    const orrimo::ListedEntries listed =
        orrimo::ReadListing(QStringLiteral("-rw-r--r--   1 o g   12 Jan 15 10:31 cr\rx.ics\r\n"
                                           "-rw-r--r--   1 o g   12 Jan 15 10:31 ok.ics\n"));
    QStringList names;
    for (const orrimo::ListedEntry& entry : listed.entries)
        names << entry.name;
    EXPECT_EQ(names, QStringList{"ok.ics"});
    // Without this count the name would vanish from the browser with nothing to tell the user that
    // an entry is missing.
    EXPECT_EQ(listed.refused, 1);
}

TEST_F(ServerBrowserTest, ListDoubleClickIntoAFolderAndBack)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.15.1"));
    mkdirs(ftp->root() + "/cal");
    mkdirs(ftp->root() + "/web");
    startuptest::writeBytes(ftp->root() + "/a.ics", "x");
    startuptest::writeBytes(ftp->root() + "/notes.txt", "x");
    startuptest::writeBytes(ftp->root() + "/cal/inside.ics", "x");
    PublishWindow w({QStringLiteral("A")});
    showFtpFields(*w, *ftp, QString());

    ASSERT_TRUE(browse(*w));
    // An empty path field is listed as the root. pathencours holds the path that was listed, which
    // can differ from the text in the field.
    EXPECT_EQ(w->pathencours, QStringLiteral("/"));
    const QStringList rows = serverRows(*w);
    // An ASSERT, because the next check indexes the first two rows. inside.ics lies one level down
    // and is not among the four.
    ASSERT_EQ(rows.size(), 4) << rows.join(u',').toStdString();
    EXPECT_TRUE(rows[0].startsWith("D:") && rows[1].startsWith("D:")) << rows.join(u',').toStdString();
    EXPECT_TRUE(rows.contains("D:cal") && rows.contains("D:web") && rows.contains("C:a.ics") &&
                rows.contains("F:notes.txt"));

    // A file row is not entered; a folder row is, from the listed folder.
    w->ListBox_server_CellDblClick(2, rowNamed(serverList(*w), 2, "a.ics"), 0, 0);
    // The waits in this test take an enabled list as the sign of a finished listing, so one still
    // enabled right after the click shows that none was started.
    EXPECT_TRUE(serverList(*w)->isEnabled());
    // This text differs from the listed folder on purpose: the click must build "/cal/" from
    // pathencours, not from what is typed in the field.
    field(*w, "iPHPPath")->setText(QStringLiteral("/typed/but/not/listed"));
    w->ListBox_server_CellDblClick(2, rowNamed(serverList(*w), 2, "cal"), 0, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return serverList(*w)->isEnabled() && !controlShown(*w, "PW_PHP"); }));
    EXPECT_EQ(field(*w, "iPHPPath")->text(), QStringLiteral("/cal/"));
    EXPECT_EQ(w->pathencours, QStringLiteral("/cal/"));
    EXPECT_EQ(serverRows(*w), QStringList({"C:inside.ics"}));

    // Selecting a folder row enables "Delete folder", another row disables it.
    w->Back_folder_Action();
    // Four rows identify the root, since "/cal/" has only one; the enabled list alone could not
    // tell the two apart.
    ASSERT_TRUE(testsupport::waitUntil([&] { return serverList(*w)->isEnabled() && serverList(*w)->Rows() == 4; }));
    EXPECT_EQ(field(*w, "iPHPPath")->text(), QStringLiteral("/"));
    auto* del = w->control<QPushButton>(QStringLiteral("Delete_Folder"));
    // A folder row comes first, so the check on notes.txt sees the button change from enabled to
    // disabled.
    serverList(*w)->SelectCell(2, rowNamed(serverList(*w), 2, "web"));
    EXPECT_TRUE(del->isEnabled());
    serverList(*w)->SelectCell(2, rowNamed(serverList(*w), 2, "notes.txt"));
    EXPECT_FALSE(del->isEnabled());
}

TEST_F(ServerBrowserTest, EmptyFolderMessageRowGoesBackUp)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.15.2"));
    mkdirs(ftp->root() + "/www/empty");
    PublishWindow w({QStringLiteral("A")});
    showFtpFields(*w, *ftp, QStringLiteral("/www/empty"));
    ASSERT_TRUE(browse(*w));
    EXPECT_EQ(serverRows(*w), QStringList({":No file or folder at this level"}));
    EXPECT_EQ(w->pathencours, QStringLiteral("/www/empty/"));
    // Selecting is enough here, with no double click: the message row stands for no entry and acts
    // as the way back, from "/www/empty/" to "/www/".
    serverList(*w)->SelectCell(2, 1);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return serverList(*w)->isEnabled() && serverRows(*w).contains("D:empty"); }));
    EXPECT_EQ(w->pathencours, QStringLiteral("/www/"));
}

TEST_F(ServerBrowserTest, AddFolderMakesItOnTheServer)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.15.3"));
    mkdirs(ftp->root() + "/www");
    PublishWindow w({QStringLiteral("A")});
    showFtpFields(*w, *ftp, QStringLiteral("/www"));
    ASSERT_TRUE(browse(*w));

    w->PB_NewFolder_Action();
    auto* name = field(*w, "EF_NewFolder");
    EXPECT_TRUE(controlShown(*w, "EF_NewFolder"));
    // The proposed number is the count of rows shown. "/www" is empty, so its message is the
    // single row and gives 1.
    EXPECT_EQ(name->text(), QStringLiteral("NewFolder1")); // the message row counts
    // An ordinary key returns false and leaves the field open; character 13, the return key, is
    // what ends the entry.
    EXPECT_FALSE(w->EF_NewFolder_KeyDown(QStringLiteral("x")));
    EXPECT_TRUE(controlShown(*w, "EF_NewFolder"));
    name->setText(QStringLiteral("made"));
    w->EF_NewFolder_KeyDown(QString(QChar(13)));
    EXPECT_FALSE(controlShown(*w, "EF_NewFolder"));
    EXPECT_TRUE(name->text().isEmpty());
    // The path field moves to the new folder within the call, before the server's answer has been
    // waited for.
    EXPECT_EQ(field(*w, "iPHPPath")->text(), QStringLiteral("/www/made/"));
    // The first QUIT ends the session that listed "/www", the second the one started by the new
    // folder, so MKD has been dealt with by the time the disk is checked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ftp->transcript().count("QUIT") == 2; }))
        << ftp->transcript().join(u'|').toStdString();
    EXPECT_TRUE(ftp->transcript().contains("MKD /www/made")) << ftp->transcript().join(u'|').toStdString();
    EXPECT_TRUE(QFileInfo(ftp->root() + "/www/made").isDir());

    // A name that would reach another folder is refused with a message and sends nothing.
    w->PB_NewFolder_Action();
    // The slash and the two dots would take the path out of "/www", so the name must be turned
    // down before a command is built from it.
    name->setText(QStringLiteral("../escape"));
    w->EF_NewFolder_KeyDown(QString(QChar(13)));
    EXPECT_EQ(configsMessage(*w), QStringLiteral("This folder name cannot be used"));
    EXPECT_FALSE(controlShown(*w, "EF_NewFolder"));
    // Leaves time for an MKD to show up in the transcript; the check below would otherwise prove
    // little.
    testsupport::drainEvents(100);
    EXPECT_FALSE(hasLineStarting(ftp->transcript(), "MKD /www/../escape"));
}

TEST_F(ServerBrowserTest, DeleteFolderRefusesANonEmptyFolderThenDeletesTheTreeWithAlt)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.15.4"));
    mkdirs(ftp->root() + "/www/full/deeper");
    startuptest::writeBytes(ftp->root() + "/www/full/a.ics", "x");
    startuptest::writeBytes(ftp->root() + "/www/full/deeper/b.ics", "x");
    PublishWindow w({QStringLiteral("A")});
    showFtpFields(*w, *ftp, QStringLiteral("/www/full"));
    ASSERT_TRUE(browse(*w));
    auto* del = w->control<QPushButton>(QStringLiteral("Delete_Folder"));

    // The real keyboard is replaced by a fixed answer, so the test does not depend on which keys
    // are down while it runs.
    orrimo::OptionKeyHeld() = [] { return false; };
    w->Delete_Folder_Action();
    // The message and the disabled button are in place as soon as the handler returns, while the
    // outcome arrives later and is waited for.
    EXPECT_EQ(configsMessage(*w), QStringLiteral("Currently deleting the folder... please wait"));
    EXPECT_FALSE(del->isEnabled());
    const QString refused =
        QStringLiteral("The directory is not empty. I hope to propose such an option in the next release");
    ASSERT_TRUE(testsupport::waitUntil([&] { return configsMessage(*w) == refused; }));
    EXPECT_FALSE(controlShown(*w, "PW_PHP"));
    EXPECT_TRUE(del->isEnabled());
    // Without Alt the command is sent all the same, and the server's refusal to remove a folder
    // that has content is what keeps the tree.
    EXPECT_TRUE(hasLineStarting(ftp->transcript(), "RMD /www/full"));
    EXPECT_TRUE(QFileInfo(ftp->root() + "/www/full/deeper/b.ics").exists());

    // With Alt the content goes as well. The tree is two levels deep with a file in each, so
    // deleting only the direct files of the folder would not be enough.
    orrimo::OptionKeyHeld() = [] { return true; };
    w->Delete_Folder_Action();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(ftp->root() + "/www/full"); }));
    // The path field goes back to the folder listed last, which is listed again (and is gone).
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controlShown(*w, "PW_PHP") && del->isEnabled(); }));
    // The deletion must stop at the chosen folder: its parent was emptied by it but stays.
    EXPECT_TRUE(QFileInfo(ftp->root() + "/www").isDir());
    EXPECT_EQ(field(*w, "iPHPPath")->text(), QStringLiteral("/www/full/"));
}

TEST_F(ServerBrowserTest, DeleteFolderRefusesTheRootAndAnEmptyPath)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.15.5"));
    mkdirs(ftp->root() + "/keep");
    PublishWindow w({QStringLiteral("A")});
    // Alt widens what may be deleted but must not lift this refusal, so each path is tried both
    // ways.
    for (const bool alt : {false, true}) {
        // Three spellings that name no folder below the root: nothing at all, the root, and the
        // root with a doubled slash.
        for (const char* path : {"", "/", "//"}) {
            SCOPED_TRACE(std::string(path) + (alt ? " with Alt" : ""));
            showFtpFields(*w, *ftp, QString::fromLatin1(path));
            orrimo::OptionKeyHeld() = [alt] { return alt; };
            w->Delete_Folder_Action();
            EXPECT_EQ(configsMessage(*w), QStringLiteral("This folder cannot be deleted"));
            EXPECT_FALSE(controlShown(*w, "PW_PHP"));
        }
    }
    testsupport::drainEvents(100);
    // The transcript is empty as a whole, without even a login, so the refusal comes before any
    // command is sent to the server.
    EXPECT_TRUE(ftp->transcript().isEmpty()) << ftp->transcript().join(u'|').toStdString();
    EXPECT_TRUE(QFileInfo(ftp->root() + "/keep").isDir());
}

TEST_F(ServerBrowserTest, AListingThatAnswersAfterANewerOneIsDropped)
{
    FtpTestServer::Options slowOptions;
    slowOptions.delays.insert(QStringLiteral("LIST"), 1.5);
    auto slow = FtpServerOnPort21(QStringLiteral("127.0.15.6"), slowOptions);
    auto fast = FtpServerOnPort21(QStringLiteral("127.0.15.7"));
    mkdirs(slow->root() + "/slowdir");
    mkdirs(fast->root() + "/fastdir");
    PublishWindow w({QStringLiteral("A")});

    showFtpFields(*w, *slow, QStringLiteral("/"));
    // Started directly, because browse waits for the listing to finish and this one has to be
    // still pending when the next begins.
    w->Browse_server_Action();
    ASSERT_TRUE(testsupport::waitUntil([&] { return hasLineStarting(slow->transcript(), "LIST"); }));
    // The fields now name the other server while the first request is under way, as when a user
    // changes the settings without waiting.
    showFtpFields(*w, *fast, QStringLiteral("/"));
    ASSERT_TRUE(browse(*w));
    EXPECT_EQ(serverRows(*w), QStringList({"D:fastdir"}));

    // The earlier listing completes later and leaves the rows, the message line and the wheel alone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow->transcript().contains("QUIT"); }));
    testsupport::drainEvents(200);
    EXPECT_EQ(serverRows(*w), QStringList({"D:fastdir"}));
    EXPECT_TRUE(configsMessage(*w).isEmpty());
}

TEST_F(ServerBrowserTest, HostileListedNamesAreNotShown)
{
    FtpTestServer::Options options;
    options.hostileNames = true;
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.15.8"), options);
    // An ordinary folder beside the names added by the option: refusing some entries must not cost
    // the others their rows.
    mkdirs(ftp->root() + "/cal");
    PublishWindow w({QStringLiteral("A")});
    showFtpFields(*w, *ftp, QStringLiteral("/"));
    ASSERT_TRUE(browse(*w));
    const QStringList rows = serverRows(*w);
    EXPECT_TRUE(rows.contains("D:cal"));
    EXPECT_TRUE(rows.contains("C:My Calendar.ics"));
    for (const QString& row : rows) {
        EXPECT_FALSE(row.contains(u'/')) << row.toStdString();
        // mid(2) skips the kind and the colon, so "D:.." would be compared as "..".
        EXPECT_NE(row.mid(2), QStringLiteral("..")) << row.toStdString();
    }
    // The entries left out are reported on the message line, so the user can tell that the listing
    // is incomplete.
    EXPECT_FALSE(configsMessage(*w).isEmpty());
}

// Names as the server wrote them: " sub" and "sub" are two folders, each entered by its own double click; a symbolic
// link is a file row with its own name, which a double click does not enter.
TEST_F(ServerBrowserTest, LeadingBlanksAndLinksKeepTheServersNames)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.53.1"));
    const QString www = ftp->root() + QStringLiteral("/www");
    mkdirs(www + "/ sub");
    mkdirs(www + "/sub");
    // The two folders hold different files, so the rows seen after a double click tell which of
    // them was really entered.
    startuptest::writeBytes(www + "/ sub/blank.ics", "x");
    startuptest::writeBytes(www + "/sub/plain.ics", "x");
    startuptest::writeBytes(www + "/other.ics", "x");
    ASSERT_TRUE(symlinkTo(QStringLiteral("other.ics"), www + "/good.ics"));
    // A link to a folder, to be listed as the plain file F:linked; good.ics above is a C row
    // because of its own name.
    ASSERT_TRUE(symlinkTo(QStringLiteral("sub"), www + "/linked"));
    PublishWindow w({QStringLiteral("A")});
    showFtpFields(*w, *ftp, QStringLiteral("/www/"));

    ASSERT_TRUE(browse(*w));
    QStringList rows = serverRows(*w);
    ASSERT_EQ(rows.size(), 5) << rows.join(u'|').toStdString();
    // Two folders come first, then three files. Only this grouping is pinned: each group is sorted
    // before comparing, as the order within it is up to the server.
    QStringList folders = rows.mid(0, 2);
    folders.sort();
    EXPECT_EQ(folders, QStringList({"D: sub", "D:sub"}));
    QStringList files = rows.mid(2);
    files.sort();
    EXPECT_EQ(files, QStringList({"C:good.ics", "C:other.ics", "F:linked"}));
    // A leading blank or a link is no reason to refuse a name, so there is nothing to report.
    EXPECT_TRUE(configsMessage(*w).isEmpty()) << configsMessage(*w).toStdString();

    // A link row is no folder: a double click leaves the listing as it is.
    w->ListBox_server_CellDblClick(2, rowNamed(serverList(*w), 2, "linked"), 0, 0);
    // Checked right after the click, without a wait: the list would not be enabled yet if a
    // listing of "linked" had begun.
    EXPECT_TRUE(serverList(*w)->isEnabled());
    EXPECT_EQ(w->pathencours, QStringLiteral("/www/"));

    const struct
    {
        const char* folder;
        const char* inside;
    } cases[] = {{" sub", "C:blank.ics"}, {"sub", "C:plain.ics"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString name = QString::fromLatin1(c.folder);
        w->ListBox_server_CellDblClick(2, rowNamed(serverList(*w), 2, name), 0, 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return serverList(*w)->isEnabled() && !controlShown(*w, "PW_PHP"); }));
        // The blank must survive into the path, giving "/www/ sub/" for the first case; a trimmed
        // name would open "/www/sub/" and show plain.ics.
        EXPECT_EQ(w->pathencours, QStringLiteral("/www/") + name + u'/');
        EXPECT_EQ(serverRows(*w), QStringList({QString::fromLatin1(c.inside)}));
        // Going back restores the rows of "/www/", where the next case looks up its folder. Five
        // rows tell that listing from the single row of either subfolder.
        w->Back_folder_Action();
        ASSERT_TRUE(testsupport::waitUntil([&] { return serverList(*w)->isEnabled() && serverList(*w)->Rows() == 5; }));
    }
}
