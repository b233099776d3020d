// Return and Enter in the fields of the Configs and "Upload preference" tabs, the placeholder buttons of the mail
// template and which of them are enabled.
#include "settings_fixture.h"

#include "support/wait.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace settingstest;

namespace {

void oneConfiguration(plistDict& r)
{
    r.SetInteger(QStringLiteral("ConfigNumber"), 1);
}

QStringList enabledInsertButtons(SettingsWindow& w)
{
    QStringList enabled;
    for (const char* name : {"Insert_Return", "InsertConfigName", "InsertUrlAddress"})
        if (w->control<QPushButton>(QString::fromLatin1(name))->isEnabled())
            enabled.append(QString::fromLatin1(name));
    return enabled;
}

} // namespace

// Return or Enter selects the whole text and is not inserted, in every field that follows the rule, read-only
// and masked ones included; other keys are typed.
TEST(FieldKeys, ReturnAndEnterSelectTheWholeText)
{
    SettingsWindow w(oneConfiguration);
    const char* fields[] = {"iPHPServer",     "iPHPLogin",     "iPHPpassword", "iPHPPath",
                            "InternetAdress", "EF_UploadTime", "EmailName",    "EmailSMTP",
                            "EmailLogin",     "EmailPassword", "EmailFrom",    "Subject"};
    for (const char* name : fields) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(QStringLiteral("%1 key %2").arg(QLatin1String(name)).arg(key).toStdString());
            QLineEdit* f = w.field(name);
            f->setText(QStringLiteral("abcd"));
            f->setCursorPosition(2);
            QTest::keyClick(f, key);
            EXPECT_EQ(f->text(), QStringLiteral("abcd"));
            EXPECT_EQ(f->selectedText(), QStringLiteral("abcd"));
            EXPECT_EQ(f->selectionStart(), 0);
        }
    }
    // An ordinary key is typed over the selection as usual.
    QTest::keyClick(w.field("Subject"), Qt::Key_X);
    EXPECT_EQ(w.field("Subject")->text(), QStringLiteral("x"));
}

// Return in the body used to insert a line break; a line break comes only from "%return%".
TEST(FieldKeys, ReturnInTheMessageInsertsNoLineBreak)
{
    SettingsWindow w(oneConfiguration);
    w.showTab(kUpload);
    auto* message = w->control<QPlainTextEdit>(QStringLiteral("Message"));
    message->setPlainText(QStringLiteral("AB"));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTextCursor c = message->textCursor();
        c.setPosition(1);
        message->setTextCursor(c);
        QTest::keyClick(message, key);
        EXPECT_EQ(message->toPlainText(), QStringLiteral("AB")) << key;
        EXPECT_EQ(message->textCursor().selectedText(), QStringLiteral("AB"));
    }
    // The caret kept is the selection's start: an insert then goes to the very start.
    w->Message_GotFocus();
    EXPECT_EQ(w->champsavecPB.at(1), 0);
}

TEST(Template, PlaceholdersGoInAtTheKeptCaret)
{
    struct Case
    {
        const char* name;
        bool message;
        QString text;
        int caret;
        const char* button;
        QString expected;
        int caretAfter;
    };
    const QList<Case> cases = {
        {"URL in the body", true, "AB", 1, "InsertUrlAddress", "A%configURL%B", 12},
        {"name in the body", true, "AB", 1, "InsertConfigName", "A%configname%B", 13},
        {"return in the body", true, "AB", 1, "Insert_Return", "A%return%B", 9},
        {"empty body", true, "", 0, "Insert_Return", "%return%", 8},
        {"name in the subject", false, "Cal", 3, "InsertConfigName", "Cal%configname%", 15},
        {"URL at the start of the subject", false, "Cal", 0, "InsertUrlAddress", "%configURL%Cal", 11},
    };
    SettingsWindow w(oneConfiguration);
    w.showTab(kUpload);
    auto* message = w->control<QPlainTextEdit>(QStringLiteral("Message"));
    auto* subject = w.field("Subject");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message) {
            message->setPlainText(c.text);
            QTextCursor cursor = message->textCursor();
            cursor.setPosition(c.caret);
            message->setTextCursor(cursor);
            w->Message_GotFocus();
        } else {
            subject->setText(c.text);
            subject->setCursorPosition(c.caret);
            w->Subject_GotFocus();
        }
        auto* button = w->control<QPushButton>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button->isEnabled());
        button->click();
        if (c.message) {
            EXPECT_EQ(message->toPlainText(), c.expected);
            EXPECT_EQ(message->textCursor().position(), c.caretAfter);
        } else {
            EXPECT_EQ(subject->text(), c.expected);
            EXPECT_EQ(subject->cursorPosition(), c.caretAfter);
        }
        EXPECT_EQ(w->champsavecPB.at(1), c.caretAfter);
    }
    // Twice in a row: back to back.
    message->setPlainText(QString());
    w->Message_GotFocus();
    w->control<QPushButton>(QStringLiteral("InsertConfigName"))->click();
    w->control<QPushButton>(QStringLiteral("InsertConfigName"))->click();
    EXPECT_EQ(message->toPlainText(), QStringLiteral("%configname%%configname%"));
    // A kept caret past the end appends.
    message->setPlainText(QStringLiteral("xy"));
    w->Message_GotFocus();
    w->champsavecPB[1] = 40;
    w->control<QPushButton>(QStringLiteral("Insert_Return"))->click();
    EXPECT_EQ(message->toPlainText(), QStringLiteral("xy%return%"));
}

// Which insert buttons a focus change leaves enabled, with real focus changes in the shown window.
TEST(Template, FocusDecidesWhichButtonsAreEnabled)
{
    SettingsWindow w(oneConfiguration);
    w->show();
    QApplication::setActiveWindow(&*w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*w));
    w.showTab(kUpload);
    EXPECT_EQ(enabledInsertButtons(w), QStringList());
    struct Step
    {
        const char* focus;
        QStringList enabled;
    };
    const QList<Step> steps = {
        {"Message", {"Insert_Return", "InsertConfigName", "InsertUrlAddress"}},
        {"EmailName", {}},
        {"Subject", {"InsertConfigName", "InsertUrlAddress"}},
        {"EmailSMTP", {"InsertConfigName", "InsertUrlAddress"}}, // no focus handling: the state stays
        {"EF_UploadTime", {}},
        {"Message", {"Insert_Return", "InsertConfigName", "InsertUrlAddress"}},
        {"Tessaly", {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.focus);
        auto* control = w->control<QWidget>(QString::fromLatin1(s.focus));
        control->setFocus();
        EXPECT_TRUE(testsupport::waitUntil([&] { return control->hasFocus(); }, 5000));
        EXPECT_EQ(enabledInsertButtons(w), s.enabled);
    }
    // Leaving the tab and entering it again disables them.
    w.field("Subject")->setFocus();
    w.showTab(kConfigs);
    w.showTab(kUpload);
    EXPECT_EQ(enabledInsertButtons(w), QStringList());
}

// The install button needs a server, a login and a password; a path change always asks the viewer.
TEST(FieldKeys, InstallButtonFollowsServerLoginAndPassword)
{
    SettingsWindow w(oneConfiguration);
    auto* install = w->control<QPushButton>(QStringLiteral("InstalliPHP"));
    install->setEnabled(true);
    w.field("iPHPServer")->setText(QStringLiteral("s"));
    w.field("iPHPLogin")->setText(QStringLiteral("l"));
    w.field("iPHPpassword")->setText(QString());
    EXPECT_FALSE(install->isEnabled());
    EXPECT_EQ(install->text(), QStringLiteral("Install iPHP calendar 2.24"));
    // With all three the caption and state follow the path again.
    w.field("iPHPPath")->setText(QStringLiteral("/www/calendars/"));
    w.field("iPHPpassword")->setText(QStringLiteral("p"));
    EXPECT_TRUE(install->isEnabled());
    EXPECT_EQ(install->text(), QStringLiteral("Upgrade to iPHP calendar 2.24"));
}
