// The window's sessions made from a configuration (the Configs tab's listing, folder creation and deletion and viewer
// install; the Setup tab's upload and the "Browse server" tab's listing and deletion) log on and work with the
// server, login, password and folder as both programs read them back from the preferences file: blanks and control
// characters typed around them are dropped, and the fields and the configuration keep what was typed. Against
// pyftpdlib on port 21 of 127.0.148.x.
#include "tests/app/web/viewer_fixture.h"

#include "app/publish/remove_list.h"
#include "app/publish/server_folders.h"

#include <gtest/gtest.h>

using namespace viewertest;

namespace {

const QString kLogin = QStringLiteral("  tester  ");
const QString kPassword = QStringLiteral("secret\t");

QString paddedHost(const FtpTestServer& ftp)
{
    return QStringLiteral("  ") + ftp.host() + u' ';
}

// Every log-on the server received was the one both programs make from the stored values; there was at least one.
void expectLogonsAsReadBack(const FtpTestServer& ftp)
{
    const QStringList transcript = ftp.transcript();
    int logons = 0;
    for (const QString& line : transcript) {
        if (line.startsWith(QLatin1String("USER"))) {
            EXPECT_EQ(line, QStringLiteral("USER tester"));
            ++logons;
        } else if (line.startsWith(QLatin1String("PASS"))) {
            EXPECT_EQ(line, QStringLiteral("PASS secret"));
        }
    }
    EXPECT_GT(logons, 0) << transcript.join(u'|').toStdString();
}

bool browserIdle(orrimo::Window1& w)
{
    return serverList(w)->isEnabled() && !controlShown(w, "PW_PHP");
}

class SessionSetupTest : public ViewerTest
{
protected:
    void TearDown() override
    {
        orrimo::OptionKeyHeld() = [] { return false; };
        ViewerTest::TearDown();
    }
};

} // namespace

TEST_F(SessionSetupTest, ConfigsTabSessionsUseTheFieldsAsBothProgramsReadThemBack)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.148.1"));
    mkdirs(ftp->root() + "/www");
    startuptest::writeBytes(ftp->root() + "/www/a.ics", "x");
    PublishWindow w({QStringLiteral("Site")});
    showFtpFields(*w, *ftp, QStringLiteral("  /www  "));
    field(*w, "iPHPServer")->setText(paddedHost(*ftp));
    field(*w, "iPHPLogin")->setText(kLogin);
    field(*w, "iPHPpassword")->setText(kPassword);

    // The listing.
    ASSERT_TRUE(browse(*w));
    EXPECT_EQ(serverRows(*w), QStringList({"C:a.ics"}));
    EXPECT_EQ(w->pathencours, QStringLiteral("/www/"));

    // Folder creation.
    w->PB_NewFolder_Action();
    field(*w, "EF_NewFolder")->setText(QStringLiteral("made"));
    w->EF_NewFolder_KeyDown(QString(QChar(13)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo(ftp->root() + "/www/made").isDir() && browserIdle(*w); }))
        << ftp->transcript().join(u'|').toStdString();

    // Folder deletion, of the folder the path field names.
    field(*w, "iPHPPath")->setText(QStringLiteral("  /www/made  "));
    orrimo::OptionKeyHeld() = [] { return false; };
    w->Delete_Folder_Action();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !QFileInfo::exists(ftp->root() + "/www/made") && browserIdle(*w);
    })) << configsMessage(*w).toStdString();

    // The viewer's install.
    field(*w, "iPHPPath")->setText(QStringLiteral("  /www  "));
    w->control<QPushButton>(QStringLiteral("InstalliPHP"))->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return field(*w, "iPHPPath")->text() == QStringLiteral("/www/calendars/"); }, 20000))
        << configsMessage(*w).toStdString();
    EXPECT_EQ(startuptest::readBytes(ftp->root() + "/www/index.php"), QByteArray("<?php echo 'viewer';\n"));

    EXPECT_EQ(field(*w, "iPHPServer")->text(), paddedHost(*ftp));
    EXPECT_EQ(field(*w, "iPHPLogin")->text(), kLogin);
    EXPECT_EQ(field(*w, "iPHPpassword")->text(), kPassword);
    expectLogonsAsReadBack(*ftp);
}

TEST_F(SessionSetupTest, ConfigurationSessionsUseTheStoredValuesAsBothProgramsReadThemBack)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.148.2"));
    mkdirs(ftp->root() + "/site/calendars");
    startuptest::writeBytes(ftp->root() + "/site/calendars/one.ics", "12345");
    startuptest::writeBytes(ftp->root() + "/site/calendars/two.ics", "123");
    PublishWindow w({QStringLiteral("Site")});
    w->TabPanel1()->setValue(orrimo::kSetup);
    setFtpConfig(*w, 0, *ftp, QStringLiteral(" /site/calendars  "));
    w->server[0] = paddedHost(*ftp);
    w->login[0] = kLogin;
    w->password[0] = kPassword;

    // The Setup tab's upload, above the calendars folder.
    w->control<QPushButton>(QStringLiteral("UploadConfig1"))->click();
    auto* setupMessage = w->control<QLabel>(QStringLiteral("StaticText1"), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !setupMessage->text().isEmpty() && !controlShown(*w, "PW_Setup1"); }, 20000));
    EXPECT_EQ(setupMessage->text(), QStringLiteral("Default setup copied to destination folder"));
    EXPECT_EQ(startuptest::readBytes(ftp->root() + "/site/config.inc.php"), shippedSettings());

    // The "Browse server" tab's listing and deletion.
    {
        auto* box = w->control<QComboBox>(QStringLiteral("PupM_remove"));
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(0);
    }
    w->control<QWidget>(QStringLiteral("PW_Remove"))->setVisible(true);
    w->list_TabPanel_Remove(0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controlShown(*w, "PW_Remove") && removeList(*w)->Rows() == 2; }))
        << removeRows(*w).join(u'|').toStdString();
    selectRows(removeList(*w), 1, {"one.ics"});
    w->Deleteicsfile_Action();
    ASSERT_TRUE(testsupport::waitUntil([&] { return removeRows(*w) == QStringList({"two.ics 3"}); }))
        << removeRows(*w).join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(ftp->root() + "/site/calendars/one.ics"));
    // The configuration's folder gets its "/" after the folder both programs read, not after the blanks.
    EXPECT_EQ(w->path[0], QStringLiteral("/site/calendars/"));

    EXPECT_EQ(w->server[0], paddedHost(*ftp));
    EXPECT_EQ(w->login[0], kLogin);
    EXPECT_EQ(w->password[0], kPassword);
    expectLogonsAsReadBack(*ftp);
}
