// The "Upload preference" tab: the publish grid and mail fields of the configuration chosen, storing them back
// when another configuration is chosen, and the SMTP fields filled from the rules on entering the tab.
#include "tests/app/publish/publish_fixture.h"

#include "platform/mail/machine_address.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace publishtest;

// Runs the publish tab as a user would: fill the per-configuration lists, enter the tab, change
// its controls, then choose another configuration or leave. The window keeps the index of the
// configuration on screen, so the controls are stored under that index before the next one is
// shown. Entering the tab also takes over the configuration chosen on the tab left and fills the
// SMTP fields from the first rule that fits the machine's address. That address comes from a
// replaceable provider, so the result does not depend on the real network.
class PublishGridTest : public ::testing::Test
{
protected:
    // The provider is shared by the whole process, so the replacement is taken out again after
    // each test.
    void TearDown() override { platform::SetMachineAddressProvider({}); }
    testsupport::TempHome home;
};

TEST_F(PublishGridTest, ShowsTheChosenConfigurationAndStoresItBack)
{
    PublishWindow w({QStringLiteral("A"), QStringLiteral("B")});
    for (const char* name : {"one", "two", "three"})
        w.addCalendar(QString::fromLatin1(name));
    // A's marks cover two of the three rows, and a row without a mark counts as not ticked: "FT"
    // shows as off, on, off.
    w->ToBePublish = {QStringLiteral("FT"), QStringLiteral("TTT")};
    w->failedorok = {QStringLiteral("TF"), QString()};
    w->EmailAdress = {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")};
    w.enterUploadTab();

    auto* grid = w.grid("CaltoPublish");
    ASSERT_EQ(grid->Rows(), 3);
    EXPECT_EQ(grid->CellText(1, 2), QStringLiteral("two"));
    EXPECT_EQ((QList<bool>{grid->CellChecked(2, 1), grid->CellChecked(2, 2), grid->CellChecked(2, 3)}),
              (QList<bool>{false, true, false}));
    // The result string is read by row in the same way: "T" shows the success picture, "F" the
    // failure picture, and row 3, which has no character, the neutral one.
    EXPECT_TRUE(w.statusShows(1, orrimo::Globals::OKpict));
    EXPECT_TRUE(w.statusShows(2, orrimo::Globals::failedpict));
    EXPECT_TRUE(w.statusShows(3, orrimo::Globals::rienpict));
    EXPECT_EQ(startuptest::fieldText(*w, "EmailName"), QStringLiteral("a@example.org"));

    // The user ticks row 3 and edits the recipients, then chooses B: both go into A.
    grid->setCellChecked(2, 3, true);
    w->control<QLineEdit>(QStringLiteral("EmailName"))->setText(QStringLiteral("new@example.org"));
    w->control<QComboBox>(QStringLiteral("PupM_Upload"))->setCurrentIndex(1);
    // The old two marks have grown to one for each row, with the new tick on row 3 as the last
    // "T".
    EXPECT_EQ(w->ToBePublish[0], QStringLiteral("FTT"));
    EXPECT_EQ(w->EmailAdress[0], QStringLiteral("new@example.org"));
    EXPECT_EQ(w->failedorok[0], QStringLiteral("TF   ")); // shown results go behind the stored ones
    // The index moves to B only after A was stored. Moved earlier, the edits made for A would land
    // in B.
    EXPECT_EQ(w->previous_Pup_upload, 1);
    EXPECT_EQ(startuptest::fieldText(*w, "EmailName"), QStringLiteral("b@example.org"));
    EXPECT_TRUE(grid->CellChecked(2, 3));

    // Leaving the tab stores the shown configuration too.
    grid->setCellChecked(2, 1, false);
    // Any other tab value would count as leaving. B is on screen now, so its "TTT" becomes "FTT"
    // and A is not touched.
    w->TabPanel1()->setValue(2);
    EXPECT_EQ(w->ToBePublish[1], QStringLiteral("FTT"));
}

TEST_F(PublishGridTest, FocusOnTheTabsControlsSwitchesTheInsertButtonsOff)
{
    PublishWindow w({QStringLiteral("A")});
    w.enterUploadTab();
    // The handlers are called directly, so the test does not depend on the window really getting
    // the keyboard focus.
    const std::function<void()> handlers[] = {[&] { w->PupM_Upload_GotFocus(); },
                                              [&] { w->CB_UploadModCalendar_GotFocus(); },
                                              [&] { w->UpLoadAll_GotFocus(); }, [&] { w->CaltoPublish_GotFocus(); }};
    for (const auto& handler : handlers) {
        // All three buttons are switched on again before each handler; otherwise the first one's
        // work would let the others pass without doing anything.
        for (const char* name : {"Insert_Return", "InsertConfigName", "InsertUrlAddress"})
            w->control<QPushButton>(QString::fromLatin1(name))->setEnabled(true);
        handler();
        for (const char* name : {"Insert_Return", "InsertConfigName", "InsertUrlAddress"})
            EXPECT_FALSE(w->control<QPushButton>(QString::fromLatin1(name))->isEnabled()) << name;
    }
}

TEST_F(PublishGridTest, EnteringTheTabChoosesTheSmtpRuleOfThisNetwork)
{
    using namespace orrimo;
    platform::SetMachineAddressProvider([] { return QStringLiteral("192.168.1.20"); });
    PublishWindow w({QStringLiteral("A")});
    w->control<QLineEdit>(QStringLiteral("EmailSMTP"))->setText(QStringLiteral("kept.example.org"));

    // With no rules there is nothing to choose from, and the text already in the field must
    // survive entering the tab.
    Globals::nbconfigSMTP = 0;
    w.enterUploadTab();
    EXPECT_EQ(startuptest::fieldText(*w, "EmailSMTP"), QStringLiteral("kept.example.org"));

    // The rules are applied on entering, so the tab has to be left before it can be entered again.
    w->TabPanel1()->setValue(2);
    Globals::nbconfigSMTP = 2;
    // Rules are counted from 1, so two rules use the indexes 1 and 2.
    Globals::ResizeSmtpRules(2);
    Globals::IP1[1] = QStringLiteral("10");
    Globals::serverSMTP[1] = QStringLiteral("office.example.org");
    // Rule 1 asks for a first part of 10 and does not fit 192.168.1.20. Rule 2 gives only the
    // first two parts, 192 and 168, and that is enough, so its server, login, password and port
    // are shown.
    Globals::IP1[2] = QStringLiteral("192");
    Globals::IP2[2] = QStringLiteral("168");
    Globals::serverSMTP[2] = QStringLiteral("home.example.org");
    Globals::loginSMTP[2] = QStringLiteral("me");
    Globals::PasswordSMTP[2] = QStringLiteral("pw");
    Globals::portSMTP[2] = 587;
    w.enterUploadTab();
    EXPECT_EQ(startuptest::fieldText(*w, "EmailSMTP"), QStringLiteral("home.example.org"));
    EXPECT_EQ(startuptest::fieldText(*w, "EmailLogin"), QStringLiteral("me"));
    EXPECT_EQ(startuptest::fieldText(*w, "EmailPassword"), QStringLiteral("pw"));
    EXPECT_EQ(startuptest::fieldText(*w, "EmailPort"), QStringLiteral("587"));

    // No rule fits: the fields keep what they had.
    w->TabPanel1()->setValue(2);
    platform::SetMachineAddressProvider([] { return QStringLiteral("172.16.0.1"); });
    w.enterUploadTab();
    EXPECT_EQ(startuptest::fieldText(*w, "EmailSMTP"), QStringLiteral("home.example.org"));
}

TEST_F(PublishGridTest, EnteringTheTabShowsTheConfigurationChosenOnTheTabLeft)
{
    PublishWindow w({QStringLiteral("A"), QStringLiteral("B")});
    w->EmailAdress = {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")};
    w->initialisation = true; // choosing by code, as start-up does, changes no tab content
    // The choice is made in another tab's list, and the flag keeps it from changing content at
    // once. Entering the upload tab must still carry it over, so B's address is shown instead of
    // A's.
    w->control<QComboBox>(QStringLiteral("PupM_PHP"))->setCurrentIndex(1);
    w->initialisation = false;
    w.enterUploadTab();
    EXPECT_EQ(w->control<QComboBox>(QStringLiteral("PupM_Upload"))->currentIndex(), 1);
    EXPECT_EQ(w->previous_Pup_upload, 1);
    EXPECT_EQ(startuptest::fieldText(*w, "EmailName"), QStringLiteral("b@example.org"));
}
