// Creating, renaming and deleting configurations: the four selectors, the 26 per-configuration arrays (publish
// marks included) and the saved file stay in step.
#include "settings_fixture.h"

#include "platform/gui/style_grid.h"
#include "support/wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QFocusEvent>
#include <QTest>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

using namespace settingstest;
using startuptest::putList;

namespace {

void oneConfigurationOneCalendar(plistDict& r)
{
    const QString folder = startuptest::makeCalendar(QDir::homePath() + QStringLiteral("/cals"), "Work.ics");
    r.SetInteger(QStringLiteral("ConfigNumber"), 1);
    putList(r, QStringLiteral("ConfigName"), {QStringLiteral("Default")});
    putList(r, QStringLiteral("ServerName"), {QStringLiteral("d.example")});
    putList(r, QStringLiteral("http_Address"), {QStringLiteral("http://d.example/cal")});
    putList(r, QStringLiteral("ToBePublish"), {QStringLiteral("T")});
    r.SetInteger(QStringLiteral("CalendarsNumber"), 1);
    putList(r, QStringLiteral("CalendarAbsPath"), {folder});
    putList(r, QStringLiteral("CalendarFile"), {QStringLiteral("Work.ics")});
    putList(r, QStringLiteral("CalendarRename"), {QStringLiteral("Work")});
}

QPushButton* button(SettingsWindow& w, const char* name)
{
    return w->control<QPushButton>(QString::fromLatin1(name));
}

void expectSelectors(SettingsWindow& w, const QStringList& names)
{
    for (const QString& selector : orrimo::kConfigSelectors)
        EXPECT_EQ(startuptest::selectorRows(*w, selector), names) << selector.toStdString();
    EXPECT_TRUE(orrimo::ModelConsistent(*w));
    EXPECT_EQ(w->server.size(), names.size());
    EXPECT_EQ(w->SetUpGoogle.size(), names.size());
}

void addConfig(SettingsWindow& w, Qt::Key commitKey)
{
    button(w, "Add_Config")->click();
    QTest::keyClick(w.field("EF_ConfigName"), commitKey);
}

} // namespace

TEST(ConfigEditor, CreateRenameDeleteKeepEverythingInStep)
{
    SettingsWindow w(oneConfigurationOneCalendar);
    EXPECT_FALSE(button(w, "DeleteConfig")->isEnabled());
    // An edit of the shown configuration is kept when another is created.
    w.field("InternetAdress")->setText(QStringLiteral("http://d.example/edited"));

    button(w, "Add_Config")->click();
    EXPECT_EQ(w.field("EF_ConfigName")->text(), QStringLiteral("NewConfig1"));
    EXPECT_EQ(w.field("EF_ConfigName")->selectedText(), QStringLiteral("NewConfig1"));
    EXPECT_FALSE(w.field("EF_ConfigName")->isHidden());
    QTest::keyClick(w.field("EF_ConfigName"), Qt::Key_Return);
    expectSelectors(w, {"Default", "NewConfig1"});
    EXPECT_TRUE(w.field("EF_ConfigName")->isHidden());
    EXPECT_EQ(w.popup("PupM_PHP")->currentIndex(), 1);
    EXPECT_EQ(w.field("iPHPServer")->text(), QString());
    EXPECT_EQ(w.field("iPHPTimeout")->text(), QStringLiteral("30"));
    EXPECT_EQ(w.popup("Pup_Protocole")->currentIndex(), 0);
    EXPECT_EQ(w->httpaddress.at(0), QStringLiteral("http://d.example/edited"));
    w->EF_ConfigName_LostFocus(); // the hidden field losing the focus enables deletion
    EXPECT_TRUE(button(w, "DeleteConfig")->isEnabled());

    addConfig(w, Qt::Key_Enter);
    expectSelectors(w, {"Default", "NewConfig1", "NewConfig2"});
    w.field("iPHPServer")->setText(QStringLiteral("three.example"));

    // Publish the calendar for the second configuration only.
    w.showTab(kUpload);
    w.popup("PupM_Upload")->setCurrentIndex(1);
    w->control<gui::StyleGrid>(QStringLiteral("CaltoPublish"))->setCellChecked(2, 1, true);
    w.showTab(kConfigs);
    EXPECT_EQ(w->ToBePublish, (QStringList{"T", "T", "F"}));

    // Rename the second: all four selectors, nothing else.
    w.popup("PupM_PHP")->setCurrentIndex(1);
    button(w, "RenameConfig")->click();
    EXPECT_EQ(w.field("EF_NewName")->text(), QStringLiteral("NewName3"));
    w.field("EF_NewName")->setText(QStringLiteral(" Second "));
    QTest::keyClick(w.field("EF_NewName"), Qt::Key_Enter); // Enter does not commit a rename
    expectSelectors(w, {"Default", "NewConfig1", "NewConfig2"});
    QTest::keyClick(w.field("EF_NewName"), Qt::Key_Return);
    expectSelectors(w, {"Default", " Second ", "NewConfig2"});
    EXPECT_EQ(w.popup("PupM_PHP")->currentIndex(), 1);

    // Delete the first: the others move down in every array.
    w.popup("PupM_PHP")->setCurrentIndex(0);
    button(w, "DeleteConfig")->click();
    expectSelectors(w, {" Second ", "NewConfig2"});
    EXPECT_EQ(w.popup("PupM_PHP")->currentIndex(), 0);
    EXPECT_EQ(w.field("iPHPServer")->text(), QString());
    EXPECT_EQ(w->server, (QStringList{"", "three.example"}));
    EXPECT_EQ(w->ToBePublish, (QStringList{"T", "F"}));
    EXPECT_TRUE(button(w, "DeleteConfig")->isEnabled());

    // The next tab change writes it all.
    w.showTab(kSetup);
    auto file = w.readFile();
    EXPECT_EQ(file->root->GetInteger(QStringLiteral("ConfigNumber"), -1), 2);
    EXPECT_EQ(stored(*file, "ConfigName", 1), QStringLiteral(" Second "));
    EXPECT_EQ(stored(*file, "ConfigName", 2), QStringLiteral("NewConfig2"));
    EXPECT_EQ(stored(*file, "ConfigName", 3), QStringLiteral("<missing>"));
    EXPECT_EQ(stored(*file, "ServerName", 2), QStringLiteral("three.example"));
    EXPECT_EQ(stored(*file, "ToBePublish", 1), QStringLiteral("T"));
    EXPECT_EQ(stored(*file, "ToBePublish", 2), QStringLiteral("F"));
    EXPECT_EQ(stored(*file, "Email_Subject", 2), QStringLiteral("Calendars %configname% have been modified"));
    EXPECT_EQ(stored(*file, "SetUpLanguage", 2), QStringLiteral("3"));
    EXPECT_EQ(file->root->child(QStringLiteral("Email_Changed"))->GetBoolean(QStringLiteral("2"), true), false);

    // Down to one: deletion is disabled again.
    w.showTab(kConfigs);
    button(w, "DeleteConfig")->click();
    expectSelectors(w, {"NewConfig2"});
    EXPECT_FALSE(button(w, "DeleteConfig")->isEnabled());
    EXPECT_EQ(w.field("iPHPServer")->text(), QStringLiteral("three.example"));
    w->DeleteConfig_Action(); // reached anyway with one left: nothing happens
    expectSelectors(w, {"NewConfig2"});
}

TEST(ConfigEditor, EntriesThatDoNotCommit)
{
    SettingsWindow w(oneConfigurationOneCalendar);
    // Return in an emptied field, or a focus loss with an empty field: nothing added, the entry stays open.
    button(w, "Add_Config")->click();
    w.field("EF_ConfigName")->clear();
    QTest::keyClick(w.field("EF_ConfigName"), Qt::Key_Return);
    w->EF_ConfigName_LostFocus();
    expectSelectors(w, {"Default"});
    EXPECT_FALSE(w.field("EF_ConfigName")->isHidden());
    EXPECT_FALSE(button(w, "DeleteConfig")->isEnabled());

    // "Rename config" closes the new-name entry; a name still in it is committed by its focus loss.
    w.field("EF_ConfigName")->setText(QStringLiteral("Pending"));
    button(w, "RenameConfig")->click();
    EXPECT_TRUE(w.field("EF_ConfigName")->isHidden());
    w->EF_ConfigName_LostFocus();
    expectSelectors(w, {"Default", "Pending"});
    EXPECT_TRUE(button(w, "DeleteConfig")->isEnabled());
}

namespace {

bool activate(QWidget* window)
{
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// The reasons of the focus losses a control receives, in order.
class FocusLosses : public QObject
{
public:
    explicit FocusLosses(QWidget* control) : QObject(control) { control->installEventFilter(this); }
    QList<Qt::FocusReason> reasons;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            reasons.append(static_cast<QFocusEvent*>(event)->reason());
        return false;
    }
};

// A right click in the field, through the window as the platform delivers it: Qt opens the field's own context
// menu, a popup that takes the focus. The check runs while the menu shows, then Escape closes it and the focus
// comes back to the field.
void withContextMenu(QLineEdit* field, const std::function<void()>& whileShown)
{
    FocusLosses losses(field);
    QWindow* window = field->window()->windowHandle();
    QTest::mouseClick(window, Qt::RightButton, {}, field->mapTo(field->window(), QPoint(5, 5)));
    ASSERT_TRUE(testsupport::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    EXPECT_EQ(losses.reasons, QList<Qt::FocusReason>{Qt::PopupFocusReason});
    whileShown();
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QApplication::activePopupWidget() == nullptr && field->hasFocus(); }, 5000));
}

// Another window (another program's, for this one) is activated, then this window again: the field loses the
// focus to it and gets it back.
void awayAndBack(SettingsWindow& w, QLineEdit* field, const std::function<void()>& whileAway)
{
    FocusLosses losses(field);
    QWidget other;
    other.setGeometry(700, 100, 200, 100);
    other.show();
    ASSERT_TRUE(activate(&other));
    EXPECT_EQ(losses.reasons, QList<Qt::FocusReason>{Qt::ActiveWindowFocusReason});
    whileAway();
    ASSERT_TRUE(activate(&*w));
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->hasFocus(); }, 5000));
}

} // namespace

// Only a move of the focus to another control of the window commits a name entry; the field's context menu and
// another window taking the activation do not, and one name is committed once.
TEST(ConfigEditor, NameEntriesCommitOnlyWhenTheFocusMovesToAnotherControl)
{
    SettingsWindow w(oneConfigurationOneCalendar);
    w->show();
    ASSERT_TRUE(activate(&*w));

    button(w, "Add_Config")->click();
    QLineEdit* newConfig = w.field("EF_ConfigName");
    ASSERT_TRUE(testsupport::waitUntil([&] { return newConfig->hasFocus(); }, 5000));
    QTest::keyClicks(newConfig, QStringLiteral("Mine"));
    const auto nothingCommitted = [&] {
        expectSelectors(w, {"Default"});
        EXPECT_EQ(newConfig->text(), QStringLiteral("Mine"));
        EXPECT_FALSE(newConfig->isHidden());
    };
    withContextMenu(newConfig, nothingCommitted);
    nothingCommitted();
    awayAndBack(w, newConfig, nothingCommitted);
    nothingCommitted();

    QTest::mouseClick(w.field("iPHPServer"), Qt::LeftButton);
    expectSelectors(w, {"Default", "Mine"});
    EXPECT_TRUE(newConfig->isHidden());
    EXPECT_TRUE(newConfig->text().isEmpty());
    QTest::mouseClick(w.field("iPHPLogin"), Qt::LeftButton);
    expectSelectors(w, {"Default", "Mine"});

    button(w, "RenameConfig")->click();
    QLineEdit* rename = w.field("EF_NewName");
    ASSERT_TRUE(testsupport::waitUntil([&] { return rename->hasFocus(); }, 5000));
    const auto notRenamed = [&] {
        expectSelectors(w, {"Default", "Mine"});
        EXPECT_EQ(rename->text(), QStringLiteral("NewName2"));
    };
    withContextMenu(rename, notRenamed);
    awayAndBack(w, rename, notRenamed);
    notRenamed();
    QTest::keyClick(rename, Qt::Key_Tab);
    expectSelectors(w, {"Default", "NewName2"});
    EXPECT_TRUE(rename->isHidden());
    EXPECT_TRUE(rename->text().isEmpty());

    w.showTab(kSetup); // writes the file
    auto file = w.readFile();
    EXPECT_EQ(file->root->GetInteger(QStringLiteral("ConfigNumber"), -1), 2);
    EXPECT_EQ(stored(*file, "ConfigName", 1), QStringLiteral("Default"));
    EXPECT_EQ(stored(*file, "ConfigName", 2), QStringLiteral("NewName2"));
    EXPECT_EQ(stored(*file, "ConfigName", 3), QStringLiteral("<missing>"));
}
