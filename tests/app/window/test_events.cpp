// Each control event reaches the window method named after the control and the event; a KeyDown handler
// that returns true keeps the key from the field.
#include "app/window/window1.h"

#include "platform/gui/list_box.h"
#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"
#include "platform/timer/timer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "support/wait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The override records its own name and doesn't call the base method, so an event is logged
// without the window acting on it. With override, a name that is no virtual method of the window
// fails to compile.
#define RECORD(handler)                                                                                                \
    void handler() override                                                                                            \
    {                                                                                                                  \
        calls << QStringLiteral(#handler);                                                                             \
    }
// Appends the UTF-16 code of the key's first character in decimal, or 0 for an empty key: "a"
// reaching iPHPServer_KeyDown is logged as "iPHPServer_KeyDown:97". The code keeps unprintable
// keys such as Return readable in a failure message.
#define RECORD_KEY(handler)                                                                                            \
    bool handler(const QString& key) override                                                                          \
    {                                                                                                                  \
        calls << QStringLiteral(#handler) + u':' + QString::number(key.isEmpty() ? 0 : key.at(0).unicode());           \
        return swallowKeys;                                                                                            \
    }

// Swaps the window's handlers for recorders, so a test can raise an event on a real control and
// compare the log with the handler it expects.
class RecordingWindow : public orrimo::Window1
{
public:
    // Handler names in order of arrival. Events raised while the base constructor runs never land
    // here, because virtual calls made there still go to the base class.
    QStringList calls;
    // The answer given by the recorded KeyDown handlers: false lets the key through to the field,
    // true stops it.
    bool swallowKeys = false;

    RECORD(TabPanel1_Change)
    RECORD(PupM_PHP_Change)
    RECORD(Pup_Protocole_Change)
    RECORD(PuPM_setup_Change)
    RECORD(PupM_Upload_Change)
    RECORD(PupM_remove_Change)
    RECORD(iPHPServer_TextChange)
    RECORD(iPHPLogin_TextChange)
    RECORD(iPHPpassword_TextChange)
    RECORD(iPHPPath_TextChange)
    RECORD(Subject_TextChange)
    RECORD(Message_TextChange)
    RECORD(Add_Config_Action)
    RECORD(RenameConfig_Action)
    RECORD(DeleteConfig_Action)
    RECORD(InstalliPHP_Action)
    RECORD(PB_choose_Action)
    RECORD(Browse_server_Action)
    RECORD(Back_folder_Action)
    RECORD(Delete_Folder_Action)
    RECORD(PB_NewFolder_Action)
    RECORD(ProposeAddress_Action)
    RECORD(CB_ShowFolder_Action)
    RECORD(PushButton2_Action)
    RECORD(UploadConfig_Action)
    RECORD(UploadConfig1_Action)
    RECORD(Remove_Calendar_Action)
    RECORD(PB_Addics_Action)
    RECORD(ShowConsole_Action)
    RECORD(Tessaly_Action)
    RECORD(View_Action)
    RECORD(Insert_Return_Action)
    RECORD(InsertConfigName_Action)
    RECORD(InsertUrlAddress_Action)
    RECORD(PushButton1_Action)
    RECORD(UpLoadAll_Action)
    RECORD(Deleteicsfile_Action)
    RECORD(TimerStatus_Action)
    RECORD(CheckiCalPref_Action)
    RECORD(LB_Google_Open)
    RECORD(ListBox_server_ControlCreated)
    RECORD(Subject_GotFocus)
    RECORD(Subject_LostFocus)
    RECORD(Event_Open)
    RECORD_KEY(iPHPServer_KeyDown)
    RECORD_KEY(iPHPLogin_KeyDown)
    RECORD_KEY(iPHPpassword_KeyDown)
    RECORD_KEY(iPHPPath_KeyDown)
    RECORD_KEY(InternetAdress_KeyDown)
    RECORD_KEY(EF_NewFolder_KeyDown)
    RECORD_KEY(EF_NewName_KeyDown)
    RECORD_KEY(EF_ConfigName_KeyDown)
    RECORD_KEY(EF_UploadTime_KeyDown)
    RECORD_KEY(EmailName_KeyDown)
    RECORD_KEY(EmailSMTP_KeyDown)
    RECORD_KEY(EmailLogin_KeyDown)
    RECORD_KEY(EmailPassword_KeyDown)
    RECORD_KEY(EmailFrom_KeyDown)
    RECORD_KEY(Subject_KeyDown)
    RECORD_KEY(Message_KeyDown)
    void CaltoPublish_CellAction(int col, int row) override
    {
        // Column comes before row, so "2,1" means column 2 of row 1.
        calls << u"CaltoPublish_CellAction:%1,%2"_s.arg(col).arg(row);
    }
    void ListBox_server_CellDblClick(int col, int row, int, int) override
    {
        // The last two arguments are left out of the record; column and row identify the cell.
        calls << u"ListBox_server_CellDblClick:%1,%2"_s.arg(col).arg(row);
    }
};

class WindowEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty quit function keeps a quit by the window from ending the process while tests
        // are still to run.
        window.setQuitFunction([] {});
    }
    RecordingWindow window;
};

TEST_F(WindowEvents, ButtonsReachTheirActionHandlers)
{
    // Control names only; the handler expected for each is the name plus "_Action", so "View" must
    // log "View_Action".
    const char* buttons[] = {"Add_Config",       "RenameConfig", "DeleteConfig",  "InstalliPHP",     "PB_choose",
                             "Browse_server",    "Back_folder",  "Delete_Folder", "PB_NewFolder",    "ProposeAddress",
                             "PushButton2",      "UploadConfig", "UploadConfig1", "Remove_Calendar", "PB_Addics",
                             "ShowConsole",      "Tessaly",      "View",          "Insert_Return",   "InsertConfigName",
                             "InsertUrlAddress", "PushButton1",  "UpLoadAll",     "Deleteicsfile"};
    for (const char* name : buttons) {
        SCOPED_TRACE(name);
        // Emptied for each button, so the exact comparison below sees the effects of one click
        // alone.
        window.calls.clear();
        auto* b = window.control<QPushButton>(QString::fromLatin1(name));
        // click() does nothing on a disabled button, so the test must not depend on the state the
        // window starts in.
        b->setEnabled(true);
        b->click();
        // Comparing the whole list also catches a handler called twice or a second handler set off
        // by the same click.
        EXPECT_EQ(window.calls, QStringList{QString::fromLatin1(name) + u"_Action"_s});
    }
    window.calls.clear();
    // Handled apart from the loop because it is a check box, and the lookup asks for the control
    // by its widget type.
    window.control<QCheckBox>(u"CB_ShowFolder"_s)->click();
    EXPECT_EQ(window.calls, QStringList{u"CB_ShowFolder_Action"_s});
}

TEST_F(WindowEvents, ChangesReachTheirHandlers)
{
    struct Case
    {
        // The action that raises the event; it captures by reference, so the lookups it uses must
        // outlive the table.
        std::function<void()> act;
        QString handler;
    };
    auto popup = [this](const char* n) { return window.control<QComboBox>(QString::fromLatin1(n)); };
    auto field = [this](const char* n) { return window.control<QLineEdit>(QString::fromLatin1(n)); };
    // A combo box reports a change only when its index really moves. Where index 1 is selected
    // after adding "Second", the added item gives the box somewhere to move to; where one item is
    // added to an empty box, the index goes from -1 to 0 by itself. Either way exactly one event
    // is expected. The timers' signals are emitted directly, so the test waits for no interval.
    const Case cases[] = {
        {[&] { popup("PupM_PHP")->addItem(u"Second"_s), popup("PupM_PHP")->setCurrentIndex(1); }, u"PupM_PHP_Change"_s},
        {[&] { popup("Pup_Protocole")->setCurrentIndex(1); }, u"Pup_Protocole_Change"_s},
        {[&] { popup("PupM_Upload")->addItem(u"Second"_s), popup("PupM_Upload")->setCurrentIndex(1); },
         u"PupM_Upload_Change"_s},
        {[&] { popup("PuPM_setup")->addItem(u"One"_s); }, u"PuPM_setup_Change"_s},
        {[&] { popup("PupM_remove")->addItem(u"One"_s); }, u"PupM_remove_Change"_s},
        {[&] { field("iPHPServer")->setText(u"s"_s); }, u"iPHPServer_TextChange"_s},
        {[&] { field("iPHPLogin")->setText(u"l"_s); }, u"iPHPLogin_TextChange"_s},
        {[&] { field("iPHPpassword")->setText(u"p"_s); }, u"iPHPpassword_TextChange"_s},
        {[&] { field("iPHPPath")->setText(u"/x"_s); }, u"iPHPPath_TextChange"_s},
        {[&] { window.TabPanel1()->setValue(3); }, u"TabPanel1_Change"_s},
        {[&] { emit window.timer(u"TimerStatus"_s)->Action(); }, u"TimerStatus_Action"_s},
        {[&] { emit window.timer(u"CheckiCalPref"_s)->Action(); }, u"CheckiCalPref_Action"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler.toStdString());
        window.calls.clear();
        c.act();
        // One entry exactly: adding an item and then selecting it must not count as two changes.
        EXPECT_EQ(window.calls, QStringList{c.handler});
    }
}

TEST_F(WindowEvents, KeyDownReachesItsHandlerAndReturnTrueSwallowsTheKey)
{
    const char* fields[] = {"iPHPServer",   "iPHPLogin",  "iPHPpassword",  "iPHPPath",      "InternetAdress",
                            "EF_NewFolder", "EF_NewName", "EF_ConfigName", "EF_UploadTime", "EmailName",
                            "EmailSMTP",    "EmailLogin", "EmailPassword", "EmailFrom",     "Subject"};
    for (const char* name : fields) {
        SCOPED_TRACE(name);
        auto* f = window.control<QLineEdit>(QString::fromLatin1(name));
        // A read-only field would ignore the typed letter, and the text check at the end of the
        // loop would fail.
        f->setReadOnly(false);
        // Cleared before the log is, so that a text change caused by the clearing isn't counted.
        f->clear();
        window.calls.clear();
        // Only the first key is let through; the three after it are swallowed.
        window.swallowKeys = false;
        QTest::keyClick(f, Qt::Key_A);
        window.swallowKeys = true;
        QTest::keyClick(f, Qt::Key_B);
        QTest::keyClick(f, Qt::Key_Return);
        QTest::keyClick(f, Qt::Key_Enter);
        const QString h = QString::fromLatin1(name) + u"_KeyDown:"_s;
        // Letters arrive as typed in lower case, 97 for "a" and 98 for "b", while Return gives 13
        // and Enter on the keypad gives 3. The filter is needed because the accepted "a" also logs
        // a TextChange in fields that have such a handler.
        EXPECT_EQ(window.calls.filter(h), (QStringList{h + u"97"_s, h + u"98"_s, h + u"13"_s, h + u"3"_s}));
        // "b" reached the handler but not the field, so the handler runs before the field takes
        // the key.
        EXPECT_EQ(f->text(), u"a"_s);
    }
    // The multi-line message field: a swallowed Return inserts no line break.
    auto* message = window.control<QPlainTextEdit>(u"Message"_s);
    window.calls.clear();
    window.swallowKeys = true;
    QTest::keyClick(message, Qt::Key_Return);
    // The unfiltered comparison also shows that no Message_TextChange followed the swallowed key.
    EXPECT_EQ(window.calls, QStringList{u"Message_KeyDown:13"_s});
    EXPECT_EQ(message->toPlainText(), QString());
}

TEST_F(WindowEvents, GridAndListEventsAndOpen)
{
    auto* publish = window.control<gui::StyleGrid>(u"CaltoPublish"_s);
    publish->setCellFactoryID(2, gui::StyleGrid::CheckBoxCell);
    publish->AddRow({u"Work"_s});
    // The box must be checked first, or unchecking it below would change nothing and raise no
    // event.
    publish->setCellChecked(2, 1, true); // set by code: no event
    EXPECT_TRUE(window.calls.isEmpty());
    // The same cell in Qt's terms: item() takes row then column, counted from 0, while the grid's
    // own methods take column then row, counted from 1. Grid cell 2,1 is therefore item(0, 1).
    publish->item(0, 1)->setCheckState(Qt::Unchecked); // as a click on the box does
    EXPECT_EQ(window.calls, QStringList{u"CaltoPublish_CellAction:2,1"_s});

    window.calls.clear();
    window.open();
    window.open(); // only once
    // Controls get their opening events before the window gets its own, and the second open() adds
    // nothing to the list.
    EXPECT_EQ(window.calls, (QStringList{u"ListBox_server_ControlCreated"_s, u"LB_Google_Open"_s, u"Event_Open"_s}));
}

TEST_F(WindowEvents, FocusEventsReachTheirHandlers)
{
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt gives keyboard focus only within the active window, so without this wait the focus events
    // below might not come.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A field on a hidden page can't take the focus, so the page is brought up first, and its
    // change event is cleared from the log with the rest.
    window.TabPanel1()->setValue(3);
    auto* subject = window.control<QLineEdit>(u"Subject"_s);
    window.calls.clear();
    subject->setFocus();
    // Polls with a time limit and looks for the name anywhere in the log, so other events arriving
    // alongside do no harm.
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.calls.contains(u"Subject_GotFocus"_s); }, 5000));
    // Moving the focus to another field is what makes Subject lose it.
    window.control<QLineEdit>(u"EmailName"_s)->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.calls.contains(u"Subject_LostFocus"_s); }, 5000));
}

} // namespace
