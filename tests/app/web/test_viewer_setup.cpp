// "Upload Setup" and "Restore default" on the Setup tab: the settings file published above the configuration's
// "calendars" folder by FTP (pyftpdlib on port 21 of 127.0.16.x) and in Local mode, the results on the tab's
// message line, and where the viewer folder is looked for.
#include "tests/app/web/viewer_fixture.h"

#include "app/web/viewer_config.h"
#include "platform/gui/list_box.h"

using namespace viewertest;

namespace {

// In Local mode both buttons report success with this text. By FTP, "Restore default" has a
// wording of its own.
const QString kCopied = QStringLiteral("Setup copied to destination folder");
// The FTP test compares this whole text, the Local one only its beginning, so a local failure may
// add details after it.
const QString kFailed = QStringLiteral("Setup failed to be copied to destination folder");

class ViewerSetupTest : public ViewerTest
{
protected:
    static QString setupMessage(orrimo::Window1& w)
    {
        return w.control<QLabel>(QStringLiteral("StaticText1"), 0)->text();
    }

    // Rows are found by their text, so reordering a popup does not break the tests. A missing text
    // gives row -1, and the ASSERT then leaves this helper only: the calling test is marked as
    // failed but runs on.
    static void choose(orrimo::Window1& w, const char* popup, const QString& text)
    {
        auto* box = w.control<QComboBox>(QString::fromLatin1(popup));
        const int row = box->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        box->setCurrentIndex(row);
    }

    // Enters the Setup tab (which stores the tab left into the configuration), and chooses there: month view, weeks
    // from "Thuesday", Paris time and two remote calendars.
    static orrimo::ViewerChoices chooseOnSetupTab(orrimo::Window1& w)
    {
        // Because leaving a tab stores its fields into the configuration, tests call
        // setFtpConfig() or setLocalConfig() after this. Set earlier, their values could be
        // overwritten by those of the tab being left.
        w.TabPanel1()->setValue(orrimo::kSetup);
        choose(w, "PuPView", "month");
        choose(w, "PuPDayStart", "Thuesday");
        choose(w, "PupTimeZone", "Europe/Paris");
        choose(w, "PuPStartTime", "0600");
        auto* list = w.control<gui::ListBox>(QStringLiteral("LB_Google"));
        // The apostrophe is deliberate: the settings file uses single-quoted PHP strings, where it
        // has to be escaped.
        list->InsertRow(0, QStringLiteral("http://r.example/o'clock.ics"));
        list->InsertRow(1, QStringLiteral("https://s.example/b.ics"));
        // The expected choices are written out by hand and not read from the window, so a popup
        // wired to the wrong setting is noticed. The popup's "Thuesday" has to come out as
        // "Tuesday".
        orrimo::ViewerChoices c;
        c.defaultView = "month";
        c.weekStartDay = "Tuesday";
        c.timezone = "Europe/Paris";
        c.dayStart = "0600";
        c.remoteCalendars = {"http://r.example/o'clock.ics", "https://s.example/b.ics"};
        return c;
    }

    static bool waitForReport(orrimo::Window1& w, const char* wheel)
    {
        // The wait needs the click to have cleared the previous message; otherwise an old report
        // with the wheel not yet shown would pass for the new one.
        return testsupport::waitUntil([&] { return !setupMessage(w).isEmpty() && !controlShown(w, wheel); }, 20000);
    }
};

} // namespace

TEST_F(ViewerSetupTest, UploadSetupByFtpPutsTheChosenSettingsAboveTheCalendarsFolder)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.16.1"));
    mkdirs(ftp->root() + "/site/calendars");
    PublishWindow w({QStringLiteral("Site")});
    const orrimo::ViewerChoices chosen = chooseOnSetupTab(*w);
    // The configuration names the calendars folder itself, while the settings belong beside the
    // viewer, one level up: "/site/calendars/" has to give "/site/config.inc.php".
    setFtpConfig(*w, 0, *ftp, QStringLiteral("/site/calendars/"));

    w->control<QPushButton>(QStringLiteral("UploadConfig"))->click();
    EXPECT_TRUE(controlShown(*w, "PW_Setup"));
    ASSERT_TRUE(waitForReport(*w, "PW_Setup"));
    EXPECT_EQ(setupMessage(*w), kCopied);
    // The expected bytes come from the same rewriting function the application offers, so this
    // test covers the choices reaching it and the upload, not the rewriting itself.
    const QByteArray expected = orrimo::RewriteViewerConfig(shippedSettings(), chosen).text;
    EXPECT_EQ(startuptest::readBytes(ftp->root() + "/site/config.inc.php"), expected);
    EXPECT_FALSE(QFile::exists(ftp->root() + "/site/calendars/config.inc.php"));
    // The working copy stays private to the user.
    EXPECT_EQ(fileMode(home.cacheHome() + "/Orrimo/tmp/config.inc.php"), 0600);

    // "Restore default" puts the shipped bytes back.
    w->control<QPushButton>(QStringLiteral("UploadConfig1"))->click();
    // The old report has to be gone as soon as the click returns, since waitForReport() takes any
    // text for the result.
    EXPECT_TRUE(setupMessage(*w).isEmpty());
    ASSERT_TRUE(waitForReport(*w, "PW_Setup1"));
    EXPECT_EQ(setupMessage(*w), QStringLiteral("Default setup copied to destination folder"));
    EXPECT_EQ(startuptest::readBytes(ftp->root() + "/site/config.inc.php"), shippedSettings());
}

TEST_F(ViewerSetupTest, FtpFailuresAreReportedAndTheWheelsHidden)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.16.2"));
    PublishWindow w({QStringLiteral("Site")});
    w->TabPanel1()->setValue(orrimo::kSetup);
    // The wrong password makes the login fail, so neither button gets as far as storing a file.
    setFtpConfig(*w, 0, *ftp, QStringLiteral("/site/"), QStringLiteral("wrong"));
    // Each button has its own wheel and its own wording, and both run in the same window, one
    // after the other.
    const struct
    {
        const char* button;
        const char* wheel;
        QString message;
    } cases[] = {{"UploadConfig", "PW_Setup", kFailed},
                 {"UploadConfig1", "PW_Setup1", "Default setup failed to be copied to destination folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        w->control<QPushButton>(QString::fromLatin1(c.button))->click();
        ASSERT_TRUE(waitForReport(*w, c.wheel));
        EXPECT_EQ(setupMessage(*w), c.message);
    }
    EXPECT_FALSE(QFile::exists(ftp->root() + "/site/config.inc.php"));
}

TEST_F(ViewerSetupTest, LocalModePublishesAReadableFileAtOnce)
{
    const QString site = home.path() + "/www/site";
    mkdirs(site + "/calendars");
    PublishWindow w({QStringLiteral("Site")});
    const orrimo::ViewerChoices chosen = chooseOnSetupTab(*w);
    // No closing slash here, unlike the FTP test; the file still has to land in the folder above
    // calendars.
    setLocalConfig(*w, 0, site + "/calendars");

    w->control<QPushButton>(QStringLiteral("UploadConfig"))->click();
    // Local publishing is complete when click() returns, so there is no wait and the wheel must
    // already be hidden.
    EXPECT_EQ(setupMessage(*w), kCopied);
    EXPECT_FALSE(controlShown(*w, "PW_Setup"));
    EXPECT_EQ(startuptest::readBytes(site + "/config.inc.php"),
              orrimo::RewriteViewerConfig(shippedSettings(), chosen).text);
    // The published file has to be readable by others, unlike the working copy, which the FTP test
    // finds at 0600.
    EXPECT_EQ(fileMode(site + "/config.inc.php"), 0644);

    // A replaced file keeps the mode its owner gave it.
    ::chmod(QFile::encodeName(site + "/config.inc.php").constData(), 0640);
    w->control<QPushButton>(QStringLiteral("UploadConfig1"))->click();
    EXPECT_EQ(setupMessage(*w), kCopied);
    EXPECT_EQ(startuptest::readBytes(site + "/config.inc.php"), shippedSettings());
    EXPECT_EQ(fileMode(site + "/config.inc.php"), 0640);
}

TEST_F(ViewerSetupTest, LocalModeFailuresLeaveTheOldFileAndSaySo)
{
    const QString site = home.path() + "/www/site";
    // Only the site folder is made, without calendars; its old settings file is what the failures
    // must not touch.
    mkdirs(site);
    startuptest::writeBytes(site + "/config.inc.php", "old");
    PublishWindow w({QStringLiteral("Site")});
    w->TabPanel1()->setValue(orrimo::kSetup);
    const struct
    {
        const char* name;
        QString path;
    } cases[] = {
        {"folder missing", home.path() + "/nowhere/deeper/calendars"},
        {"relative path", QStringLiteral("www/site")},
        {"a file where the folder should be", site + "/config.inc.php"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setLocalConfig(*w, 0, c.path);
        w->control<QPushButton>(QStringLiteral("UploadConfig"))->click();
        // Only the beginning is compared, as the three failures need not end alike.
        EXPECT_TRUE(setupMessage(*w).startsWith(kFailed)) << setupMessage(*w).toStdString();
    }
    // Checked once after the three attempts: a failure that had first emptied or removed the old
    // file would show here.
    EXPECT_EQ(startuptest::readBytes(site + "/config.inc.php"), "old");
}

TEST_F(ViewerSetupTest, AnAddressWithAControlCharacterPublishesNothing)
{
    const QString site = home.path() + "/site";
    mkdirs(site);
    PublishWindow w({QStringLiteral("Site")});
    w->TabPanel1()->setValue(orrimo::kSetup);
    // This path does not end in calendars, so the file would go into the site folder itself, which
    // is where its absence is checked.
    setLocalConfig(*w, 0, site);
    // The line break is the control character. Written out as it is, it would carry the rest of
    // the address onto a line of its own in the PHP file.
    w->control<gui::ListBox>(QStringLiteral("LB_Google"))->InsertRow(0, QStringLiteral("http://x/\n$evil = 1;"));
    w->control<QPushButton>(QStringLiteral("UploadConfig"))->click();
    EXPECT_EQ(setupMessage(*w), QStringLiteral("A remote calendar address holds a control character"));
    EXPECT_FALSE(QFile::exists(site + "/config.inc.php"));
}

TEST_F(ViewerSetupTest, ViewerFolderFromTheBundleElseTheDesktop)
{
    const QString site = home.path() + "/site";
    mkdirs(site);
    PublishWindow w({QStringLiteral("Site")});
    w->TabPanel1()->setValue(orrimo::kSetup);
    setLocalConfig(*w, 0, site);
    // "Restore default" copies the settings file unchanged, so the published bytes tell which
    // viewer folder was used.
    auto restoreDefault = [&] {
        w->control<QPushButton>(QStringLiteral("UploadConfig1"))->click();
        return setupMessage(*w);
    };

    // The bundle's copy wins over the Desktop's.
    const QString desktopViewer = platform::SpecialFolder::Desktop().path() + "/phpicalendar-2.24";
    // The Desktop's copy gets different bytes from the bundle's, so the two cannot be confused.
    startuptest::writeBytes(desktopViewer + "/config.inc.php", "<?php // desktop\n?>\n");
    EXPECT_EQ(restoreDefault(), kCopied);
    EXPECT_EQ(startuptest::readBytes(site + "/config.inc.php"), shippedSettings());

    // A bundle without the folder, or under another name: the Desktop's.
    QDir(bundleViewer).removeRecursively();
    // The window is the same as before, so the folder is looked for at each click and not
    // remembered from the last one.
    EXPECT_EQ(restoreDefault(), kCopied);
    EXPECT_EQ(startuptest::readBytes(site + "/config.inc.php"), "<?php // desktop\n?>\n");

    // Neither place, or a folder without the settings file.
    QFile::remove(desktopViewer + "/config.inc.php");
    // The Desktop folder still exists here but lacks the settings file, which counts the same as
    // having no folder at all.
    EXPECT_EQ(restoreDefault(), QStringLiteral("Bad folder structure..."));
    QDir(desktopViewer).removeRecursively();
    EXPECT_EQ(restoreDefault(), QStringLiteral("Bad folder structure..."));
    w->control<QPushButton>(QStringLiteral("UploadConfig"))->click();
    EXPECT_EQ(setupMessage(*w), QStringLiteral("Bad folder structure..."));
    // The file still holds the last successful copy: the three failed clicks left the published
    // settings alone.
    EXPECT_EQ(startuptest::readBytes(site + "/config.inc.php"), "<?php // desktop\n?>\n");
}
