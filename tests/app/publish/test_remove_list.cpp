// The "Browse server" tab: the calendars published in a configuration's folder, listed and deleted, by FTP
// (pyftpdlib on port 21 of 127.0.15.x) and in Local mode on a temporary folder.
#include "tests/app/publish/browser_fixture.h"

#include "app/publish/remove_list.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace browsertest;
using namespace publishtest;

namespace {

// gtest builds a new fixture object for each test, so no two tests share a TempHome. As a member
// it also outlives the window and the servers, which are locals of the test bodies and are
// destroyed first.
class RemoveListTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;
};

// Local mode is protocol 1. The path is stored exactly as given, so a caller can leave out the
// final separator or pass a relative path to test how the window copes with it.
void configureLocal(orrimo::Window1& w, int c, const QString& path)
{
    w.path[c] = path;
    w.protocole[c] = 1;
}

// Matches on the start of the line because the transcript keeps the argument with the command, as
// in "DELE /pub/one.ics".
bool hasDele(const QStringList& transcript)
{
    for (const QString& line : transcript)
        if (line.startsWith(QLatin1String("DELE")))
            return true;
    return false;
}

QPushButton* deleteButton(orrimo::Window1& w)
{
    return w.control<QPushButton>(QStringLiteral("Deleteicsfile"));
}

// Lists configuration c as the selector does and waits until the list is filled.
bool listRemoveTab(orrimo::Window1& w, int c)
{
    auto* box = w.control<QComboBox>(QStringLiteral("PupM_remove"));
    // With its signals blocked the combo box tells nobody about the new index, so the explicit
    // call below is what asks for the listing. The block lasts until the function returns, the
    // wait included.
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(c);
    // Showing the wheel and emptying the rows first keeps the wait below from succeeding on what
    // an earlier listing left behind.
    w.control<QWidget>(QStringLiteral("PW_Remove"))->setVisible(true);
    removeList(w)->DeleteAllRows();
    w.list_TabPanel_Remove(c);
    // An empty folder satisfies this too, since its "No calendar here" message takes up a row. The
    // lambda needs both conditions: rows present and the wheel hidden again.
    return testsupport::waitUntil([&] { return !controlShown(w, "PW_Remove") && removeList(w)->Rows() > 0; });
}

} // namespace

TEST_F(RemoveListTest, FtpListsOnlyCalendarsWithSizesThenDeletesTheSelectedRows)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.15.10"));
    // A folder whose name ends in .ics: it must stay off the list, so the ending alone cannot
    // decide what a calendar is.
    mkdirs(ftp->root() + "/pub/sub.ics");
    // The three calendars differ in length (5, 7 and 3 bytes), so a size shown beside the wrong
    // name would fail the comparison.
    startuptest::writeBytes(ftp->root() + "/pub/one.ics", "12345");
    startuptest::writeBytes(ftp->root() + "/pub/two.ics", "1234567");
    startuptest::writeBytes(ftp->root() + "/pub/three.ics", "123");
    startuptest::writeBytes(ftp->root() + "/pub/notes.txt", "x");
    PublishWindow w({QStringLiteral("A")});
    configureFtp(*w, 0, *ftp, QStringLiteral("/pub"));

    ASSERT_TRUE(listRemoveTab(*w, 0));
    QStringList rows = removeRows(*w);
    // Sorting leaves the order in which the server lists its files out of the expectation.
    rows.sort();
    EXPECT_EQ(rows, QStringList({"one.ics 5", "three.ics 3", "two.ics 7"}));
    // The row number has to be looked up in the list itself, because the sorted copy no longer
    // matches the rows on screen.
    const int one = rowNamed(removeList(*w), 1, "one.ics");
    EXPECT_FALSE(removeList(*w)->CellText(3, one).isEmpty());
    EXPECT_FALSE(removeList(*w)->CellText(4, one).isEmpty());

    selectRows(removeList(*w), 1, {"one.ics", "two.ics"});
    EXPECT_TRUE(deleteButton(*w)->isEnabled());
    w->Deleteicsfile_Action();
    // The button goes off within the call itself, before the event loop has run again, so a second
    // click cannot repeat the deletion while the first is under way.
    EXPECT_FALSE(deleteButton(*w)->isEnabled());
    // The folder was configured as "/pub"; by now it has its final slash, which lets a file name
    // be appended directly to give "/pub/one.ics".
    EXPECT_EQ(w->path[0], QStringLiteral("/pub/"));
    // The deletion is followed by a new listing, so the wait ends once the rows come down to the
    // one calendar not selected.
    ASSERT_TRUE(testsupport::waitUntil([&] { return removeRows(*w) == QStringList({"three.ics 3"}); }));
    EXPECT_FALSE(controlShown(*w, "PW_Remove"));
    const QStringList sent = ftp->transcript();
    EXPECT_TRUE(sent.contains("DELE /pub/one.ics") && sent.contains("DELE /pub/two.ics"))
        << sent.join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(ftp->root() + "/pub/one.ics"));
    EXPECT_TRUE(QFileInfo::exists(ftp->root() + "/pub/three.ics"));
    EXPECT_TRUE(QFileInfo::exists(ftp->root() + "/pub/notes.txt"));
}

TEST_F(RemoveListTest, NoCalendarHereIsNoFileAndAnUnlistedConfigurationIsNotDeletedFrom)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.15.11"));
    mkdirs(ftp->root() + "/empty");
    mkdirs(ftp->root() + "/other");
    startuptest::writeBytes(ftp->root() + "/other/keep.ics", "x");
    PublishWindow w({QStringLiteral("A"), QStringLiteral("B")});
    configureFtp(*w, 0, *ftp, QStringLiteral("/empty/"));
    configureFtp(*w, 1, *ftp, QStringLiteral("/other/"));

    ASSERT_TRUE(listRemoveTab(*w, 0));
    EXPECT_EQ(removeRows(*w), QStringList({"No calendar here"}));
    // Switched off by hand so that the next check shows whether selecting the message row would
    // switch it on.
    deleteButton(*w)->setEnabled(false);
    removeList(*w)->SelectCell(1, 1);
    EXPECT_FALSE(deleteButton(*w)->isEnabled());
    // Calling the handler directly bypasses the disabled button, so the handler itself has to
    // recognise that the selected row is a message and not a file.
    w->Deleteicsfile_Action();
    // A check that something was not sent needs time in which it could have been sent; without
    // this pause it would pass too early.
    testsupport::drainEvents(100);
    EXPECT_FALSE(hasDele(ftp->transcript()));

    // The selector moved to B while A's rows are shown: nothing is deleted in B's folder; B is listed instead.
    ASSERT_TRUE(listRemoveTab(*w, 1));
    removeList(*w)->SelectCell(1, 1);
    {
        auto* box = w->control<QComboBox>(QStringLiteral("PupM_remove"));
        // Blocked signals let the selector and the rows disagree: the list still holds keep.ics
        // from configuration 1 while the selector names configuration 0.
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(0);
    }
    w->Deleteicsfile_Action();
    // The message row belongs to configuration 0, whose folder is empty. It shows that the action
    // listed the selected configuration in place of deleting the selected row.
    ASSERT_TRUE(testsupport::waitUntil([&] { return removeRows(*w) == QStringList({"No calendar here"}); }));
    EXPECT_TRUE(QFileInfo::exists(ftp->root() + "/other/keep.ics"));
}

TEST_F(RemoveListTest, AListingOfAnEarlierSelectionThatAnswersLateIsDropped)
{
    FtpTestServer::Options slowOptions;
    // The delay on LIST makes the first request answer after the second one, which goes to a
    // server without a delay.
    slowOptions.delays.insert(QStringLiteral("LIST"), 1.5);
    auto slow = FtpServerOnPort21(QStringLiteral("127.0.15.12"), slowOptions);
    auto fast = FtpServerOnPort21(QStringLiteral("127.0.15.13"));
    startuptest::writeBytes(slow->root() + "/slow.ics", "x");
    startuptest::writeBytes(fast->root() + "/fast.ics", "x");
    PublishWindow w({QStringLiteral("A"), QStringLiteral("B")});
    configureFtp(*w, 0, *slow, QStringLiteral("/"));
    configureFtp(*w, 1, *fast, QStringLiteral("/"));

    // Called directly because listRemoveTab would wait for this listing to finish, and the test
    // needs it still pending.
    w->list_TabPanel_Remove(0);
    // The second listing may start only once the first has really reached its server; otherwise
    // there would be no late answer to drop.
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow->transcript().contains("LIST"); }));
    ASSERT_TRUE(listRemoveTab(*w, 1));
    EXPECT_EQ(removeRows(*w), QStringList({"fast.ics 1"}));
    // QUIT shows that the slow session ran to its end. Together with the pause after it, this
    // gives the late result its chance to reach the list before the rows are compared again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow->transcript().contains("QUIT"); }));
    testsupport::drainEvents(200);
    EXPECT_EQ(removeRows(*w), QStringList({"fast.ics 1"}));
}

TEST_F(RemoveListTest, HostileListedNamesAreNeitherShownNorDeleted)
{
    FtpTestServer::Options options;
    options.hostileNames = true;
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.15.14"), options);
    PublishWindow w({QStringLiteral("A")});
    configureFtp(*w, 0, *ftp, QStringLiteral("/"));
    ASSERT_TRUE(listRemoveTab(*w, 0));
    // Of the names this server option adds to the listing, only this one becomes a row; the label
    // checked next must say something about the rest.
    EXPECT_EQ(removeRows(*w), QStringList({"My Calendar.ics 12"}));
    EXPECT_FALSE(w->control<QLabel>(QStringLiteral("Message_remove"))->text().isEmpty());
}

// " lead.ics" (18 bytes) and "lead.ics" (4 bytes) are two rows, and deleting the first deletes that file only; a
// symbolic link is a calendar row under its own name, whose deletion removes the link, never its target.
TEST_F(RemoveListTest, FtpRowsAreTheFilesTheServerNamedAndDeleteThoseFiles)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.53.2"));
    const QString pub = ftp->root() + QStringLiteral("/pub");
    startuptest::writeBytes(pub + "/ lead.ics", "eighteen bytes ...");
    startuptest::writeBytes(pub + "/lead.ics", "four");
    startuptest::writeBytes(pub + "/other.ics", "the target");
    // The link's target text "other.ics" is 9 characters long while the file it points to has 10
    // bytes, so the size 9 expected below is that of the link itself.
    ASSERT_TRUE(symlinkTo(QStringLiteral("other.ics"), pub + "/good.ics"));
    PublishWindow w({QStringLiteral("A")});
    configureFtp(*w, 0, *ftp, QStringLiteral("/pub/"));

    ASSERT_TRUE(listRemoveTab(*w, 0));
    QStringList names;
    // Rows and columns count from 1. The cells are joined unaltered, so a lost leading blank would
    // show up in the comparison.
    for (int r = 1; r <= removeList(*w)->Rows(); ++r)
        names.append(removeList(*w)->CellText(1, r) + u'=' + removeList(*w)->CellText(2, r));
    names.sort();
    EXPECT_EQ(names, QStringList({" lead.ics=18", "good.ics=9", "lead.ics=4", "other.ics=10"}));

    selectRows(removeList(*w), 1, {" lead.ics", "good.ics"});
    w->Deleteicsfile_Action();
    // Four rows less the two deleted leave two. The wheel must be hidden as well, which marks the
    // end of the listing that follows the deletion.
    ASSERT_TRUE(testsupport::waitUntil([&] { return removeList(*w)->Rows() == 2 && !controlShown(*w, "PW_Remove"); }));
    const QStringList sent = ftp->transcript();
    EXPECT_TRUE(sent.contains("DELE /pub/ lead.ics") && sent.contains("DELE /pub/good.ics"))
        << sent.join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(pub + "/ lead.ics"));
    // Had the blank been dropped on the way to DELE, this file would have gone in place of "
    // lead.ics".
    EXPECT_EQ(startuptest::readBytes(pub + "/lead.ics"), QByteArray("four"));
    // QFileInfo::exists follows a link to its target, so the test asks isSymLink, which looks at
    // the entry itself.
    EXPECT_FALSE(QFileInfo(pub + "/good.ics").isSymLink());
    EXPECT_EQ(startuptest::readBytes(pub + "/other.ics"), QByteArray("the target"));
    EXPECT_TRUE(w->control<QLabel>(QStringLiteral("Message_remove"))->text().isEmpty());
}

// The message line after a listing: a refused deletion's text stays, with what the listing that follows has to
// say after it; a listing with nothing to say empties the line.
TEST_F(RemoveListTest, ARefusedDeletionStaysOnTheMessageLineBeforeTheListingsOwnText)
{
    FtpTestServer::Options hostile;
    hostile.hostileNames = true;
    // The fixed 550 reply makes each deletion fail on this server while the file stays on disk.
    hostile.overrides.insert(QStringLiteral("DELE"), QStringLiteral("550 Not allowed."));
    auto refusing = FtpServerOnPort21(QStringLiteral("127.0.53.3"), hostile);
    auto clean = FtpServerOnPort21(QStringLiteral("127.0.53.4"));
    startuptest::writeBytes(refusing->root() + "/kept.ics", "x");
    startuptest::writeBytes(clean->root() + "/gone.ics", "x");
    startuptest::writeBytes(clean->root() + "/stays.ics", "x");
    PublishWindow w({QStringLiteral("Hostile"), QStringLiteral("Clean")});
    configureFtp(*w, 0, *refusing, QStringLiteral("/"));
    configureFtp(*w, 1, *clean, QStringLiteral("/"));
    auto* message = w->control<QLabel>(QStringLiteral("Message_remove"));
    const QString refused = QStringLiteral("A problem occurs during removing this file. Check your settings.");

    ASSERT_TRUE(listRemoveTab(*w, 0));
    // Only the end of this text is pinned; the whole of it is kept to compare with the combined
    // message after the deletion.
    const QString unsafe = message->text();
    ASSERT_TRUE(unsafe.endsWith(QStringLiteral("cannot be used safely and are not shown"))) << unsafe.toStdString();

    selectRows(removeList(*w), 1, {"kept.ics"});
    w->Deleteicsfile_Action();
    // The line may hold the failure text alone until the new listing is done, so the wait also
    // asks for a message that differs from it.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !controlShown(*w, "PW_Remove") && removeList(*w)->Rows() > 0 && message->text() != refused; }));
    EXPECT_EQ(message->text(), refused + u' ' + unsafe);
    EXPECT_TRUE(QFileInfo::exists(refusing->root() + "/kept.ics"));

    // A clean folder has nothing to say.
    ASSERT_TRUE(listRemoveTab(*w, 1));
    EXPECT_TRUE(message->text().isEmpty()) << message->text().toStdString();

    // A refused deletion in a clean folder: the failure alone, through the listing that follows it.
    selectRows(removeList(*w), 1, {"gone.ics"});
    // The row for gone.ics is now out of date, which gives a refusal from a server that has no
    // override for DELE.
    QFile::remove(clean->root() + "/gone.ics"); // DELE is refused: no such file
    w->Deleteicsfile_Action();
    // Two rows were shown before, so a single row named stays.ics can come only from the listing
    // made after the failed deletion.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !controlShown(*w, "PW_Remove") && removeList(*w)->Rows() == 1 &&
               removeList(*w)->CellText(1, 1) == QStringLiteral("stays.ics");
    }));
    EXPECT_EQ(message->text(), refused);
    // This listing follows no deletion, so the old failure text must not survive it.
    ASSERT_TRUE(listRemoveTab(*w, 1));
    EXPECT_TRUE(message->text().isEmpty()) << message->text().toStdString();
}

TEST_F(RemoveListTest, LocalModeListsAndDeletesCalendarsAndRemovesLinksNotTheirTargets)
{
    QTemporaryDir outside;
    startuptest::writeBytes(outside.filePath("target.ics"), "keep me");
    const QString folder = home.path() + "/published";
    startuptest::writeBytes(folder + "/a.ics", "12345");
    startuptest::writeBytes(folder + "/b.ics", "123");
    startuptest::writeBytes(folder + "/notes.txt", "x");
    mkdirs(folder + "/dir.ics");
    // The expected size of 7 is the length of "keep me": in Local mode the row shows the size of
    // the link's target, unlike the FTP rows, which show that of the link.
    QFile::link(outside.filePath("target.ics"), folder + "/link.ics");
    PublishWindow w({QStringLiteral("A")});
    configureLocal(*w, 0, folder); // no final separator

    ASSERT_TRUE(listRemoveTab(*w, 0));
    QStringList rows = removeRows(*w);
    rows.sort();
    EXPECT_EQ(rows, QStringList({"a.ics 5", "b.ics 3", "link.ics 7"}));
    const int a = rowNamed(removeList(*w), 1, "a.ics");
    // Read before the deletion below, while a.ics still exists. Date and time are two cells, both
    // in the short format of the system locale.
    const QDateTime modified = QFileInfo(folder + "/a.ics").lastModified();
    EXPECT_EQ(removeList(*w)->CellText(3, a), QLocale::system().toString(modified.date(), QLocale::ShortFormat));
    EXPECT_EQ(removeList(*w)->CellText(4, a), QLocale::system().toString(modified.time(), QLocale::ShortFormat));

    selectRows(removeList(*w), 1, {"a.ics", "link.ics"});
    w->Deleteicsfile_Action();
    // No wait is needed: in Local mode the files are deleted and the folder is listed again before
    // the handler returns.
    EXPECT_EQ(removeRows(*w), QStringList({"b.ics 3"}));
    EXPECT_FALSE(QFileInfo::exists(folder + "/a.ics"));
    EXPECT_FALSE(QFileInfo(folder + "/link.ics").isSymLink());
    EXPECT_EQ(startuptest::readBytes(outside.filePath("target.ics")), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(folder + "/dir.ics").isDir());

    selectRows(removeList(*w), 1, {"b.ics"});
    w->Deleteicsfile_Action();
    // notes.txt and dir.ics are still in the folder, but neither counts as a calendar, so the
    // message row appears.
    EXPECT_EQ(removeRows(*w), QStringList({"No calendar here"}));

    // Entering the page lists again; the wheel, hidden by that listing's end while the page is shown, stays
    // hidden (it is hidden through the page's own visibility, which showing the page does not undo).
    w->TabPanel1()->setValue(4);
    EXPECT_TRUE(testsupport::waitUntil([&] { return w->control<QWidget>(QStringLiteral("PW_Remove"))->isHidden(); }));
    EXPECT_FALSE(w->control<QWidget>(QStringLiteral("Deleteicsfile"))->isHidden());

    // A relative path ends in the same message row as an empty folder.
    configureLocal(*w, 0, QStringLiteral("not/absolute"));
    ASSERT_TRUE(listRemoveTab(*w, 0));
    EXPECT_EQ(removeRows(*w), QStringList({"No calendar here"}));
}

// Entering the tab lists the published calendars of the configuration carried over from the tab left.
TEST_F(RemoveListTest, EnteringTheTabListsTheConfigurationCarriedOver)
{
    const QString first = home.path() + "/first";
    const QString second = home.path() + "/second";
    startuptest::writeBytes(first + "/one.ics", "1");
    startuptest::writeBytes(second + "/two.ics", "22");
    PublishWindow w({QStringLiteral("A"), QStringLiteral("B")});
    configureLocal(*w, 0, first);
    configureLocal(*w, 1, second);
    w->TabPanel1()->setValue(3);
    // The choice is made on the page being left, and the selector of the remove page is never set
    // here; its index 1 below must come from the change of page.
    w->control<QComboBox>(QStringLiteral("PupM_Upload"))->setCurrentIndex(1);

    w->TabPanel1()->setValue(4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return removeList(*w)->Rows() > 0; }));
    EXPECT_EQ(w->control<QComboBox>(QStringLiteral("PupM_remove"))->currentIndex(), 1);
    // The name and the size of 2 bytes both belong to the second folder, so the listing used the
    // carried index and not the first configuration.
    EXPECT_EQ(removeRows(*w), QStringList({"two.ics 2"}));
    EXPECT_FALSE(controlShown(*w, "PW_Remove"));
}
