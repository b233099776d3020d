// The Configs tab's viewer install: the FTP tree upload (pyftpdlib on port 21 of 127.0.16.x) and the Local-mode
// copy, where each puts the viewer, where the path field ends, the button's caption, and the failures.
#include "tests/app/web/viewer_fixture.h"

using namespace viewertest;

namespace {

// An FTP install puts this message up at the click and leaves it there on success, so seeing it
// does not prove that the upload is over. The failure tests use it the other way round: any other
// text means an error has replaced it.
const QString kUploadAgain = QStringLiteral("Update the setup and upload again the calendars");
// The caption depends on the last folder of the path field: "/www/calendars" gives this one,
// "/www/" gives kInstall.
const QString kUpgrade = QStringLiteral("Upgrade to iPHP calendar 2.24");
const QString kInstall = QStringLiteral("Install iPHP calendar 2.24");

class ViewerInstallTest : public ViewerTest
{
protected:
    static QPushButton* installButton(orrimo::Window1& w)
    {
        return w.control<QPushButton>(QStringLiteral("InstalliPHP"));
    }

    // The text is compared exactly as it stands in the field, closing slash included. After a
    // failed local install it is still "<site>" as typed, while Local_Folder holds "<site>/".
    static QString pathText(orrimo::Window1& w) { return field(w, "iPHPPath")->text(); }

    // The viewer's files (those a local install copies) are in `folder` with the shipped bytes, readable by all.
    static void expectViewerIn(const QString& folder, bool withHidden)
    {
        // The expected files come from the same list that filled the bundle's folder, so a file
        // added to viewerFiles() is checked here too. SCOPED_TRACE names the file in any failure
        // below.
        for (const auto& [name, bytes] : viewerFiles()) {
            SCOPED_TRACE(name.toStdString());
            const QString path = folder + u'/' + name;
            // The test looks at the first character of the whole relative path, so it recognises
            // ".hidden" but would not recognise a dot file inside a subfolder, such as "lib/.x".
            if (name.startsWith(u'.') && !withHidden) {
                EXPECT_FALSE(QFile::exists(path));
                continue;
            }
            EXPECT_EQ(startuptest::readBytes(path), bytes);
        }
    }

    // Waits until a successful FTP install has moved the path and the browser has listed it.
    static bool waitForInstalled(orrimo::Window1& w, const QString& path)
    {
        // The path field changes first and the listing of the new folder comes after it. Waiting
        // for the path alone would let a caller read rows of the earlier listing. If the path has
        // not arrived within 20 seconds, the second wait is skipped and the result is false.
        return testsupport::waitUntil([&] { return pathText(w) == path; }, 20000) &&
               testsupport::waitUntil([&] { return serverList(w)->isEnabled() && !controlShown(w, "PW_PHP"); });
    }

    void showLocal(orrimo::Window1& w, const QString& path)
    {
        // Row 1 is Local mode, the same number setLocalConfig() stores in protocole; row 0 is FTP.
        w.control<QComboBox>(QStringLiteral("Pup_Protocole"))->setCurrentIndex(1);
        field(w, "iPHPPath")->setText(path);
        // The callers read the listing's results straight after this returns, without waiting:
        // browsing in Local mode is done within the call.
        w.browseserverpush();
    }
};

} // namespace

TEST_F(ViewerInstallTest, FtpInstallUploadsTheTreeAndMovesThePathIntoCalendars)
{
    // The servers share port 21, so each test here takes an address of its own. The server's root
    // is a folder on disk: what the client calls "/www" is read back below as root() + "/www".
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.16.3"));
    mkdirs(ftp->root() + "/www");
    // This file is not part of the viewer and has to survive both the install and the upgrade.
    startuptest::writeBytes(ftp->root() + "/www/mine.html", "mine");
    PublishWindow w({QStringLiteral("Site")});
    showFtpFields(*w, *ftp, QStringLiteral("/www/"));
    ASSERT_TRUE(browse(*w));
    EXPECT_TRUE(installButton(*w)->isEnabled());
    EXPECT_EQ(installButton(*w)->text(), kInstall);

    installButton(*w)->click();
    // The click returns while the upload is still running, so the bar and the message can be
    // checked before any waiting.
    EXPECT_TRUE(controlShown(*w, "PBInstall"));
    EXPECT_EQ(configsMessage(*w), kUploadAgain);
    ASSERT_TRUE(waitForInstalled(*w, "/www/calendars/"));
    EXPECT_EQ(w->pathencours, "/www/calendars/");
    EXPECT_FALSE(controlShown(*w, "PBInstall"));
    EXPECT_TRUE(w->control<QLabel>(QStringLiteral("Cpt"))->text().isEmpty());
    EXPECT_EQ(configsMessage(*w), kUploadAgain);
    // The listing is now that of "/www/calendars/", whose one entry is the viewer's own
    // calendars/index.html. The uploaded "/www" would show mine.html and the rest of the tree.
    EXPECT_EQ(serverRows(*w), QStringList({"F:index.html"}));
    EXPECT_EQ(installButton(*w)->text(), kUpgrade);
    // By FTP the dot file goes up as well, unlike in a local install.
    expectViewerIn(ftp->root() + "/www", true);
    EXPECT_EQ(startuptest::readBytes(ftp->root() + "/www/mine.html"), "mine");

    // Upgrading from the calendars folder goes to the folder above it again.
    startuptest::writeBytes(ftp->root() + "/www/index.php", "older viewer");
    installButton(*w)->click();
    // The field has to go back to "/www/" during the click. If it still read "/www/calendars/",
    // the wait on the next line would find its path already there and could end before the upload
    // had.
    EXPECT_EQ(pathText(*w), "/www/");
    ASSERT_TRUE(waitForInstalled(*w, "/www/calendars/"));
    // index.php was overwritten with other bytes just before the click, so this check passes only
    // if the second upload replaced it.
    expectViewerIn(ftp->root() + "/www", true);
    // Installing into the path as it stood would have put calendars/index.html under
    // "/www/calendars/", which makes this second folder.
    EXPECT_FALSE(QFileInfo::exists(ftp->root() + "/www/calendars/calendars"));
}

TEST_F(ViewerInstallTest, FtpInstallGoesWhereThePathFieldSaysEvenBeforeItIsListed)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.16.4"));
    mkdirs(ftp->root() + "/www");
    PublishWindow w({QStringLiteral("Site")});
    showFtpFields(*w, *ftp, QStringLiteral("/www/"));
    ASSERT_TRUE(browse(*w));
    // The folder is typed without a closing slash, is not browsed and has not been made on the
    // server. The install has to take it from the field, create it, and end at
    // "/other/calendars/".
    field(*w, "iPHPPath")->setText(QStringLiteral("/other"));
    installButton(*w)->click();
    ASSERT_TRUE(waitForInstalled(*w, "/other/calendars/"));
    expectViewerIn(ftp->root() + "/other", true);
    // "/www" is the folder that was listed, so a viewer file here would mean the install had
    // followed the listing and not the field.
    EXPECT_FALSE(QFileInfo::exists(ftp->root() + "/www/index.php"));
}

TEST_F(ViewerInstallTest, FtpInstallFailureShowsTheErrorAndKeepsThePath)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.16.5"));
    PublishWindow w({QStringLiteral("Site")});
    showFtpFields(*w, *ftp, QStringLiteral("/www/"));
    // showFtpFields() has filled in the server's details, so the password is spoiled after it.
    field(*w, "iPHPpassword")->setText(QStringLiteral("wrong"));
    installButton(*w)->click();
    // A failed install does not move the path, so the end is recognised by the bar. This relies on
    // the bar being shown before click() returns, or the wait would end at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controlShown(*w, "PBInstall"); }, 20000));
    EXPECT_NE(configsMessage(*w), kUploadAgain);
    EXPECT_FALSE(configsMessage(*w).isEmpty());
    EXPECT_EQ(pathText(*w), "/www/");
    EXPECT_TRUE(w->control<QPushButton>(QStringLiteral("UpLoadAll"))->isEnabled());
}

// A failure after some files went up left the size sent ("9 KB") beside the button, as if the install went on.
TEST_F(ViewerInstallTest, FtpInstallFailureClearsTheSizeSent)
{
    FtpTestServer::Options options;
    // Making folders and storing files still work; the refusal comes when the client climbs back
    // out of a subfolder, which is in the middle of the tree.
    options.overrides.insert(QStringLiteral("CDUP"), QStringLiteral("550 Going up is refused."));
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.16.9"), options);
    mkdirs(ftp->root() + "/www");
    // This adds 9000 bytes to the upload. SetUp() writes a new bundle folder for each test, so the
    // extra file does not reach the others.
    startuptest::writeBytes(bundleViewer + "/big.bin", QByteArray(9000, 'x'));
    PublishWindow w({QStringLiteral("Site")});
    showFtpFields(*w, *ftp, QStringLiteral("/www/"));
    installButton(*w)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controlShown(*w, "PBInstall"); }, 20000));
    // Files went up before the refusal, so the size was shown meanwhile.
    EXPECT_FALSE(ftp->transcript().filter(QStringLiteral("STOR ")).isEmpty());
    EXPECT_EQ(w->control<QLabel>(QStringLiteral("Cpt"))->text(), QString());
    EXPECT_NE(configsMessage(*w), kUploadAgain);
    EXPECT_FALSE(configsMessage(*w).isEmpty());
    // The path stays although part of the tree is already on the server: it moves on complete
    // success, not on the first file stored.
    EXPECT_EQ(pathText(*w), "/www/");
}

TEST_F(ViewerInstallTest, LocalInstallCopiesTheViewerReadableAndMovesIntoCalendars)
{
    const QString site = home.path() + "/site";
    mkdirs(site);
    startuptest::writeBytes(site + "/mine.html", "mine");
    // An existing viewer file with a narrower mode, set on the next line, to tell replaced files
    // from new ones in the mode checks below.
    startuptest::writeBytes(site + "/index.php", "older viewer");
    ::chmod(QFile::encodeName(site + "/index.php").constData(), 0640);
    PublishWindow w({QStringLiteral("Site")});
    showLocal(*w, site);
    EXPECT_EQ(installButton(*w)->text(), kInstall);

    installButton(*w)->click();
    // A local install is finished when click() returns, so the files can be checked without a
    // wait.
    EXPECT_EQ(configsMessage(*w), kUploadAgain);
    expectViewerIn(site, false);
    EXPECT_EQ(startuptest::readBytes(site + "/mine.html"), "mine");
    // New files have to be readable and new folders searchable by other users, as a web server
    // often runs under another account. The replaced index.php keeps its 0640.
    EXPECT_EQ(fileMode(site + "/config.inc.php"), 0644);
    EXPECT_EQ(fileMode(site + "/lib/views/week.php"), 0644);
    EXPECT_EQ(fileMode(site + "/lib/views"), 0755);
    EXPECT_EQ(fileMode(site + "/index.php"), 0640);
    // The field, pathencours and Local_Folder have to agree after the move, closing slash
    // included, although the site was typed without one.
    EXPECT_EQ(pathText(*w), site + "/calendars/");
    EXPECT_EQ(w->pathencours, site + "/calendars/");
    EXPECT_EQ(w->Local_Folder, site + "/calendars/");
    EXPECT_EQ(serverRows(*w), QStringList({"F:index.html"}));
    EXPECT_EQ(installButton(*w)->text(), kUpgrade);

    // Upgrading from the calendars folder installs into the folder above, not into calendars itself.
    startuptest::writeBytes(site + "/calendars/a.ics", "BEGIN:VCALENDAR\n");
    startuptest::writeBytes(site + "/index.php", "older viewer");
    installButton(*w)->click();
    EXPECT_EQ(configsMessage(*w), kUploadAgain);
    expectViewerIn(site, false);
    EXPECT_FALSE(QFileInfo::exists(site + "/calendars/calendars"));
    // The viewer tree has a calendars folder too, so the upgrade writes into this one. It has to
    // merge with what is there and not replace the folder.
    EXPECT_EQ(startuptest::readBytes(site + "/calendars/a.ics"), "BEGIN:VCALENDAR\n");
    EXPECT_EQ(pathText(*w), site + "/calendars/");
}

TEST_F(ViewerInstallTest, LocalInstallFailuresLeaveThePath)
{
    const QString site = home.path() + "/site";
    mkdirs(site);
    // A plain file named "lib" stops the install from making the folder that lib/ical.php needs.
    startuptest::writeBytes(site + "/lib", "a file where the viewer has a folder");
    PublishWindow w({QStringLiteral("Site")});
    showLocal(*w, site);
    installButton(*w)->click();
    // Only the fixed beginning is compared; the whole message is printed if the check fails.
    EXPECT_TRUE(configsMessage(*w).startsWith("The viewer could not be installed: "))
        << configsMessage(*w).toStdString();
    EXPECT_EQ(pathText(*w), site);
    EXPECT_EQ(w->Local_Folder, site + u'/');

    // The listed folder has gone since.
    QDir(site).removeRecursively();
    // Nothing is browsed again, so the window still holds the folder it listed earlier. The
    // install has to find out for itself that the folder is gone.
    installButton(*w)->click();
    EXPECT_EQ(configsMessage(*w), QStringLiteral("Destination folder does not exists. "));
    EXPECT_EQ(pathText(*w), site);
}

// A path that does not resolve has the Documents folder listed in its place: the install puts nothing there and
// leaves the path field and the user's own files alone.
TEST_F(ViewerInstallTest, LocalInstallIntoAnUnresolvablePathInstallsNothing)
{
    const QString documents = platform::SpecialFolder::Documents().path();
    mkdirs(documents);
    startuptest::writeBytes(documents + "/README", "my own notes");
    // One path is relative, the other absolute with missing parents. Both passes share the
    // Documents folder, so anything the first left there would also fail the second.
    for (const QString& path : {QStringLiteral("relative/site"), home.path() + "/missing/site/"}) {
        SCOPED_TRACE(path.toStdString());
        PublishWindow w({QStringLiteral("Site")});
        showLocal(*w, path);
        // This is the condition the test rests on: without the fallback to Documents, the checks
        // below would prove nothing. absolutePath() evens out a closing slash.
        ASSERT_EQ(QDir(w->Local_Folder).absolutePath(), QDir(documents).absolutePath());
        installButton(*w)->click();
        EXPECT_EQ(configsMessage(*w), QStringLiteral("Destination folder does not exists. "));
        EXPECT_EQ(pathText(*w), path);
        // Hidden entries are listed too, so a copied dot file would be noticed.
        EXPECT_EQ(QDir(documents).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"README"}));
        EXPECT_EQ(startuptest::readBytes(documents + "/README"), "my own notes");
    }
}

// Installing into the viewer folder itself would copy each file onto itself: the first one stops the install.
TEST_F(ViewerInstallTest, LocalInstallIntoTheViewerItselfStops)
{
    PublishWindow w({QStringLiteral("Site")});
    showLocal(*w, bundleViewer);
    installButton(*w)->click();
    EXPECT_EQ(configsMessage(*w),
              QStringLiteral("The viewer could not be installed: The destination is the file being copied"));
    EXPECT_EQ(pathText(*w), bundleViewer);
    // The sources must still hold their bytes: opening a file for writing before noticing that it
    // is its own source would have emptied it.
    expectViewerIn(bundleViewer, true);
}

TEST_F(ViewerInstallTest, MissingViewerFolderChangesNothing)
{
    const QString site = home.path() + "/site";
    mkdirs(site);
    PublishWindow w({QStringLiteral("Site")});
    showLocal(*w, site);
    // The folder goes after the window has been set up, so the install has to look for it at the
    // click.
    QDir(bundleViewer).removeRecursively();
    const QString desktop = platform::SpecialFolder::Desktop().path();
    installButton(*w)->click();
    EXPECT_EQ(configsMessage(*w), "1- phpicalendar-2.24 is not located at the correct path... Have you moved it from " +
                                      desktop + "/phpicalendar-2.24");
    // Not even an empty calendars folder may be left behind when there is nothing to copy.
    EXPECT_EQ(QDir(site).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_EQ(pathText(*w), site);

    // The Desktop's copy serves when the bundle has none.
    writeViewer(desktop + "/phpicalendar-2.24");
    // The same window finds the new copy without another browse, so the search is made again at
    // each click.
    installButton(*w)->click();
    EXPECT_EQ(configsMessage(*w), kUploadAgain);
    expectViewerIn(site, false);
}

TEST_F(ViewerInstallTest, CaptionFollowsThePathField)
{
    PublishWindow w({QStringLiteral("Site")});
    w->control<QComboBox>(QStringLiteral("Pup_Protocole"))->setCurrentIndex(0);
    // No server runs in this test: the caption and the enabled state have to follow the text
    // alone, and an empty path disables the button.
    field(*w, "iPHPPath")->setText(QString());
    EXPECT_FALSE(installButton(*w)->isEnabled());
    EXPECT_EQ(installButton(*w)->text(), kInstall);
    // The closing slash is left out on purpose: "/www/calendars" has to count as the calendars
    // folder just as "/www/calendars/" does.
    field(*w, "iPHPPath")->setText(QStringLiteral("/www/calendars"));
    EXPECT_TRUE(installButton(*w)->isEnabled());
    EXPECT_EQ(installButton(*w)->text(), kUpgrade);
    field(*w, "iPHPPath")->setText(QStringLiteral("/www/"));
    EXPECT_EQ(installButton(*w)->text(), kInstall);
}
