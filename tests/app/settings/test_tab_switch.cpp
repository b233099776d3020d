// Changing tabs: the tab left is stored into the configuration it showed, the tab entered shows the
// configuration chosen on the tab left and is loaded from the model, and the file is written each time.
#include "settings_fixture.h"

#include "app/settings/configs_tab.h"
#include "platform/files/user_folders.h"
#include "platform/timer/timer.h"

#include <QPushButton>
#include <QTest>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace settingstest;
using startuptest::putList;

namespace {

void threeConfigurations(plistDict& r)
{
    r.SetInteger(QStringLiteral("ConfigNumber"), 3);
    putList(r, QStringLiteral("ConfigName"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    putList(r, QStringLiteral("ServerName"),
            {QStringLiteral("a.example"), QStringLiteral("b.example"), QStringLiteral("c.example")});
    putList(r, QStringLiteral("Email_Address"), {QStringLiteral("a@x"), QStringLiteral("b@x"), QStringLiteral("c@x")});
    putList(r, QStringLiteral("SetUpGoogle"),
            {QStringLiteral("http://a/1.ics\rhttp://a/2.ics"), QStringLiteral("http://b/1.ics"), QString()});
    for (int k = 1; k <= 3; ++k)
        r.child(QStringLiteral("SetUpLanguage"))->SetInteger(QString::number(k), 4 + k);
}

// What tab `tab` shows of the configuration it holds, told by one field each.
QString shownOn(SettingsWindow& w, int tab)
{
    switch (tab) {
    case kConfigs:
        return w.field("iPHPServer")->text();
    case kSetup:
        return QString::number(w.popup("PupLanguage")->currentIndex());
    case kUpload:
        return w.field("EmailName")->text();
    default:
        return QString();
    }
}

QString expectedOn(int tab, int c)
{
    const char* servers[] = {"a.example", "b.example", "c.example"};
    const char* mails[] = {"a@x", "b@x", "c@x"};
    switch (tab) {
    case kConfigs:
        return QString::fromLatin1(servers[c]);
    case kSetup:
        return QString::number(5 + c);
    case kUpload:
        return QString::fromLatin1(mails[c]);
    default:
        return QString();
    }
}

const char* selectorOf(int tab)
{
    switch (tab) {
    case kConfigs:
        return "PupM_PHP";
    case kSetup:
        return "PuPM_setup";
    case kUpload:
        return "PupM_Upload";
    default:
        return "PupM_remove";
    }
}

} // namespace

// Visiting Setup and leaving it used to store the window's defaults over configuration 0's viewer settings and
// remote calendars: the tab was stored on leaving but never loaded on entering.
TEST(TabSwitch, VisitingSetupKeepsWhatTheConfigurationHolds)
{
    SettingsWindow w([](plistDict& r) {
        r.SetInteger(QStringLiteral("ConfigNumber"), 1);
        putList(r, QStringLiteral("ConfigName"), {QStringLiteral("Only")});
        r.child(QStringLiteral("SetUpLanguage"))->SetInteger(QStringLiteral("1"), 5);
        r.child(QStringLiteral("SetUpTimeZone"))->SetInteger(QStringLiteral("1"), 7);
        putList(r, QStringLiteral("SetUpGoogle"), {QStringLiteral("http://one/a.ics\rhttp://two/b.ics")});
    });
    w.showTab(kSetup);
    EXPECT_EQ(w.popup("PupLanguage")->currentIndex(), 5);
    EXPECT_EQ(w.remoteCalendars()->ListCount(), 3);
    EXPECT_EQ(w.remoteCalendars()->Cell(2, 0), QStringLiteral("Enter a remote ical file adress"));
    w.showTab(kConfigs);
    auto file = w.readFile();
    EXPECT_EQ(stored(*file, "SetUpLanguage", 1), QStringLiteral("5"));
    EXPECT_EQ(stored(*file, "SetUpTimeZone", 1), QStringLiteral("7"));
    EXPECT_EQ(stored(*file, "SetUpGoogle", 1), QStringLiteral("http://one/a.ics\rhttp://two/b.ics"));
}

// Every pair of tabs with a selector: configuration 1 chosen on the tab left is the one the tab entered shows,
// loaded from the model; the file on disk matches after each change.
TEST(TabSwitch, TheTabEnteredShowsTheConfigurationChosenOnTheTabLeft)
{
    SettingsWindow w(threeConfigurations);
    const int tabs[] = {kConfigs, kSetup, kUpload, kBrowse};
    for (int from : tabs) {
        for (int to : tabs) {
            if (from == to)
                continue;
            SCOPED_TRACE(QStringLiteral("from %1 to %2").arg(from).arg(to).toStdString());
            w.showTab(from);
            w.popup(selectorOf(from))->setCurrentIndex(1);
            w.showTab(to);
            EXPECT_EQ(w.popup(selectorOf(to))->currentIndex(), 1);
            EXPECT_EQ(shownOn(w, to), expectedOn(to, 1));
            w.popup(selectorOf(to))->setCurrentIndex(0); // the next round starts elsewhere
            EXPECT_EQ(shownOn(w, to), expectedOn(to, 0));
        }
    }
    // Nothing was edited: the file still holds what it was started with, for every configuration.
    w.showTab(kLocalCalendars);
    auto file = w.readFile();
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(stored(*file, "ServerName", c + 1), expectedOn(kConfigs, c));
        EXPECT_EQ(stored(*file, "SetUpLanguage", c + 1), expectedOn(kSetup, c));
        EXPECT_EQ(stored(*file, "Email_Address", c + 1), expectedOn(kUpload, c));
    }
    EXPECT_EQ(stored(*file, "SetUpGoogle", 1), QStringLiteral("http://a/1.ics\rhttp://a/2.ics"));
    EXPECT_EQ(stored(*file, "SetUpGoogle", 2), QStringLiteral("http://b/1.ics"));
}

// The Configs selector switches the fields: edits go into the configuration shown, and come back with it.
TEST(TabSwitch, TheConfigsSelectorStoresAndLoadsTheFields)
{
    SettingsWindow w(threeConfigurations);
    w.popup("PupM_PHP")->setCurrentIndex(2);
    EXPECT_EQ(w.field("iPHPServer")->text(), QStringLiteral("c.example"));
    EXPECT_EQ(w->previous_Pup_IPHP, 2);
    w.field("iPHPServer")->setText(QStringLiteral("c2.example"));
    w.field("iPHPTimeout")->setText(QStringLiteral("abc"));
    w.popup("PupM_PHP")->setCurrentIndex(0);
    EXPECT_EQ(w.field("iPHPServer")->text(), QStringLiteral("a.example"));
    EXPECT_EQ(w->server.at(2), QStringLiteral("c2.example"));
    EXPECT_EQ(w->Timeout.at(2), 0);
    EXPECT_EQ(w->server.at(0), QStringLiteral("a.example"));
    w.popup("PupM_PHP")->setCurrentIndex(2);
    EXPECT_EQ(w.field("iPHPServer")->text(), QStringLiteral("c2.example"));
    EXPECT_EQ(w.field("iPHPTimeout")->text(), QStringLiteral("0"));

    // The Setup tab's selector does the same for the viewer settings.
    w.showTab(kSetup);
    w.popup("PupLanguage")->setCurrentIndex(1);
    w.popup("PuPM_setup")->setCurrentIndex(0);
    EXPECT_EQ(w->SetUpLanguage.at(2), 1);
    EXPECT_EQ(w.popup("PupLanguage")->currentIndex(), 5);
    w.showTab(kConfigs);
    auto file = w.readFile();
    EXPECT_EQ(stored(*file, "ServerName", 3), QStringLiteral("c2.example"));
    EXPECT_EQ(stored(*file, "SetUpLanguage", 3), QStringLiteral("1"));
}

TEST(TabSwitch, RemoteCalendarRowsAndThePlaceholder)
{
    SettingsWindow w([](plistDict& r) {
        r.SetInteger(QStringLiteral("ConfigNumber"), 1);
        putList(r, QStringLiteral("SetUpGoogle"), {QStringLiteral("a\r\rb")});
    });
    w.showTab(kSetup);
    ASSERT_EQ(w.remoteCalendars()->ListCount(), 3);
    EXPECT_EQ(w.remoteCalendars()->Cell(0, 0), QStringLiteral("a"));
    EXPECT_EQ(w.remoteCalendars()->Cell(1, 0), QStringLiteral("b"));
    w.showTab(kLocalCalendars);
    EXPECT_EQ(stored(*w.readFile(), "SetUpGoogle", 1), QStringLiteral("a\rb"));

    // Only the placeholder left: the configuration holds no address.
    w.showTab(kSetup);
    w.remoteCalendars()->RemoveRow(0);
    w.remoteCalendars()->RemoveRow(0);
    w.showTab(kConfigs);
    EXPECT_EQ(stored(*w.readFile(), "SetUpGoogle", 1), QString());
}

TEST(TabSwitch, UploadTabStoresItsFieldsAndOnlyItRunsTheStatusTimer)
{
    SettingsWindow w(threeConfigurations);
    auto* status = w->timer(QStringLiteral("TimerStatus"));
    w.showTab(kUpload);
    EXPECT_NE(status->mode(), platform::Timer::ModeOff);
    w.field("EmailName")->setText(QStringLiteral("new@x"));
    w->control<QPlainTextEdit>(QStringLiteral("Message"))->setPlainText(QStringLiteral("body"));
    w.showTab(kBrowse);
    EXPECT_EQ(status->mode(), platform::Timer::ModeOff);
    auto file = w.readFile();
    EXPECT_EQ(stored(*file, "Email_Address", 1), QStringLiteral("new@x"));
    EXPECT_EQ(stored(*file, "Email_Message", 1), QStringLiteral("body"));
    for (int tab : {kConfigs, kSetup, kLocalCalendars}) {
        w.showTab(kUpload);
        EXPECT_NE(status->mode(), platform::Timer::ModeOff);
        w.showTab(tab);
        EXPECT_EQ(status->mode(), platform::Timer::ModeOff) << tab;
    }
}

// Entering the Configs tab puts the carets of its text fields at the start, and the mode popup's display follows
// the configuration shown (Local mode: the FTP fields hidden, the folder button shown).
TEST(TabSwitch, ConfigsTabFollowsTheModeOfTheConfigurationShown)
{
    SettingsWindow w([](plistDict& r) {
        r.SetInteger(QStringLiteral("ConfigNumber"), 3);
        putList(r, QStringLiteral("ConfigName"),
                {QStringLiteral("Ftp"), QStringLiteral("Local"), QStringLiteral("Gone")});
        putList(r, QStringLiteral("ServerName"), {QStringLiteral("ftp.example.org"), QString()});
        putList(r, QStringLiteral("Path"), {QStringLiteral("/www"), QDir::homePath(), QStringLiteral("/gone/away")});
        r.child(QStringLiteral("Protocole"))->SetInteger(QStringLiteral("2"), 1);
        r.child(QStringLiteral("Protocole"))->SetInteger(QStringLiteral("3"), 1);
    });
    w->show();
    auto* choose = w->control<QWidget>(QStringLiteral("PB_choose"));
    auto* server = w.field("iPHPServer");
    EXPECT_TRUE(server->isVisible());
    w.popup("PupM_PHP")->setCurrentIndex(1);
    EXPECT_FALSE(server->isVisible());
    EXPECT_TRUE(choose->isVisible());
    EXPECT_EQ(QDir::cleanPath(w->Local_Folder), QDir::homePath());
    w.showTab(kSetup);
    w.popup("PuPM_setup")->setCurrentIndex(0);
    w.showTab(kConfigs);
    EXPECT_TRUE(server->isVisible());
    EXPECT_FALSE(choose->isVisible());
    EXPECT_EQ(server->cursorPosition(), 0);
    EXPECT_FALSE(server->hasSelectedText());
    EXPECT_EQ(w->protocole, (QList<int>{0, 1, 1}));

    // A Local-mode folder that cannot be resolved is listed as Documents; the configuration keeps its path.
    w.popup("PupM_PHP")->setCurrentIndex(2);
    const QString documents = QDir::cleanPath(platform::SpecialFolder::Documents().AbsolutePath());
    EXPECT_EQ(QDir::cleanPath(w->Local_Folder), documents);
    EXPECT_EQ(QDir::cleanPath(w->pathencours), documents);
    EXPECT_EQ(w.field("iPHPPath")->text(), QStringLiteral("/gone/away"));
    w.showTab(kLocalCalendars);
    EXPECT_EQ(stored(*w.readFile(), "Path", 3), QStringLiteral("/gone/away"));
}

// The mode popup records the mode at once and changes no text; "Choose local calendar folder" fills the path,
// which the configuration gets when it is left; Return in the path field resolves a Local-mode folder.
TEST(ConfigsTab, ModeFolderChoiceAndPathReturn)
{
    SettingsWindow w(threeConfigurations);
    w->show();
    w.field("iPHPPath")->setText(QStringLiteral("/www"));
    w.popup("Pup_Protocole")->setCurrentIndex(1);
    EXPECT_EQ(w->protocole.at(0), 1);
    EXPECT_TRUE(w.field("iPHPServer")->isHidden());
    w.popup("Pup_Protocole")->setCurrentIndex(0);
    EXPECT_EQ(w->protocole.at(0), 0);
    EXPECT_EQ(w.field("iPHPServer")->text(), QStringLiteral("a.example"));
    EXPECT_EQ(w.field("iPHPPath")->text(), QStringLiteral("/www"));

    QString answer;
    orrimo::SetFolderChooser([&] { return answer; });
    w.popup("Pup_Protocole")->setCurrentIndex(1);
    w->control<QPushButton>(QStringLiteral("PB_choose"))->click(); // cancelled
    EXPECT_EQ(w.field("iPHPPath")->text(), QStringLiteral("/www"));
    answer = QDir::homePath();
    w->control<QPushButton>(QStringLiteral("PB_choose"))->click();
    EXPECT_EQ(w.field("iPHPPath")->text(), QDir::homePath());
    EXPECT_EQ(w->pathencours, QDir::homePath());
    EXPECT_EQ(w->Local_Folder, QDir::homePath() + QStringLiteral("/")); // the folder the browser lists
    w.popup("PupM_PHP")->setCurrentIndex(1);
    EXPECT_EQ(w->path.at(0), QDir::homePath());
    orrimo::SetFolderChooser({});

    // Return in the path field of a Local-mode configuration: an unresolvable folder is listed as the Documents
    // folder, while the field keeps the typed text.
    w.popup("PupM_PHP")->setCurrentIndex(0);
    w.field("iPHPPath")->setText(QStringLiteral("/no/such/folder"));
    QTest::keyClick(w.field("iPHPPath"), Qt::Key_Return);
    EXPECT_EQ(w->Local_Folder, platform::SpecialFolder::Documents().AbsolutePath());
    EXPECT_EQ(w.field("iPHPPath")->selectedText(), QStringLiteral("/no/such/folder"));
}
