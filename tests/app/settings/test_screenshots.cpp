// Writes pictures of each tab after switching to the second configuration, and of the SMTP rules window, into
// the build tree (tests/screenshots/), for review by eye.
#include "settings_fixture.h"

#include "app/settings/smtp_list.h"
#include "app/startup/globals.h"

#include <QCoreApplication>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace settingstest;
using startuptest::putList;

namespace {

// The folder sits beside the test executable, so the working directory doesn't matter. It is made
// on each call, which does no harm when it exists. The result of mkpath is ignored: a folder that
// can't be made shows up as a failed save in the test.
QString screenshotDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// The two configurations differ in every list filled here, so a field left over from the first one
// stands out in the pictures.
void twoConfigurations(plistDict& r)
{
    r.SetInteger(QStringLiteral("ConfigNumber"), 2);
    putList(r, QStringLiteral("ConfigName"), {QStringLiteral("Office FTP"), QStringLiteral("Shared folder")});
    putList(r, QStringLiteral("ServerName"), {QStringLiteral("ftp.example.org"), QString()});
    putList(r, QStringLiteral("Path"), {QStringLiteral("/www/calendars"), QDir::homePath()});
    putList(r, QStringLiteral("Email_Address"), {QStringLiteral("team@example.org"), QStringLiteral("me@example.org")});
    putList(r, QStringLiteral("SetUpGoogle"), {QString(), QStringLiteral("http://example.org/holidays.ics")});
    // Protocol 1 publishes into a local folder, which is why the second configuration has an empty
    // server name and a home path.
    r.child(QStringLiteral("Protocole"))->SetInteger(QStringLiteral("2"), 1);
    r.child(QStringLiteral("SetUpLanguage"))->SetInteger(QStringLiteral("2"), 5);
    r.SetInteger(QStringLiteral("configSMTP"), 2);
    // The first rule fits addresses starting 192.168; the second has blank patterns, which fit any
    // address.
    putList(r, QStringLiteral("IP1"), {QStringLiteral("192"), QString()});
    putList(r, QStringLiteral("IP2"), {QStringLiteral("168"), QString()});
    putList(r, QStringLiteral("serverSMTP"), {QStringLiteral("smtp.home.example"), QStringLiteral("smtp.example.org")});
    putList(r, QStringLiteral("loginSMTP"), {QStringLiteral("ann"), QStringLiteral("ann@example.org")});
    putList(r, QStringLiteral("passwordSMTP"), {QStringLiteral("secret"), QStringLiteral("secret2")});
    r.SetString(QStringLiteral("SMTP_From"), QStringLiteral("ann@example.org"));
}

} // namespace

TEST(SettingsScreenshots, EachTabOfTheSecondConfigurationAndTheRulesWindow)
{
    SettingsWindow w(twoConfigurations);
    w->show();
    const char* names[] = {"configs", "setup", "local", "upload", "browse"};
    // Both arrays are indexed by the tab constant, so their order must follow its values. A null
    // entry marks a tab without a configuration popup.
    const char* selectors[] = {"PupM_PHP", "PuPM_setup", nullptr, "PupM_Upload", "PupM_remove"};
    for (int tab : {kConfigs, kSetup, kLocalCalendars, kUpload, kBrowse}) {
        w.showTab(tab);
        // Popup rows count from 0, so row 1 is the configuration stored under key "2".
        if (selectors[tab])
            w.popup(selectors[tab])->setCurrentIndex(1);
        const QPixmap picture = w->grab();
        ASSERT_FALSE(picture.isNull());
        // A failed save doesn't end the test, so the remaining pictures are still written.
        EXPECT_TRUE(picture.save(screenshotDir() +
                                 QStringLiteral("/settings_second_config_%1.png").arg(QLatin1String(names[tab]))));
    }
    w->control<QPushButton>(QStringLiteral("PushButton1"))->click();
    // The rules window is a child of the main window, so it can be found as soon as the click
    // returns.
    auto* rules = w->findChild<orrimo::SMTPList*>();
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->size(), QSize(orrimo::SMTPList::kWidth, orrimo::SMTPList::kHeight));
    EXPECT_TRUE(rules->grab().save(screenshotDir() + QStringLiteral("/settings_smtp_rules.png")));
}
