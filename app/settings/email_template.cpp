// Editing the notification mail's subject and body: the window keeps which of the two took the focus last and
// where its caret stands, and the three buttons insert "%return%", "%configname%" or "%configURL%" there.
#include "app/settings/insert_buttons.h"
#include "app/window/window1.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace orrimo {

namespace {

// Values of champsavecPB[0], the field that had the focus last; champsavecPB[1] holds the position
// in it. insertPlaceholder takes anything other than kMessage as the subject.
constexpr int kSubject = 1;
constexpr int kMessage = 2;

QLineEdit* subject(Window1& w)
{
    return w.control<QLineEdit>(QStringLiteral("Subject"));
}

QPlainTextEdit* message(Window1& w)
{
    return w.control<QPlainTextEdit>(QStringLiteral("Message"));
}

// The selection start, or the caret when nothing is selected.
int selectionStart(QLineEdit* edit)
{
    // QLineEdit::selectionStart() gives -1 without a selection, hence the test.
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

int selectionStart(QPlainTextEdit* edit)
{
    // QTextCursor gives the caret position itself when nothing is selected, so no test is needed.
    return edit->textCursor().selectionStart();
}

void enableInsertButtons(Window1& w, bool withReturn)
{
    w.control<QPushButton>(QStringLiteral("Insert_Return"))->setEnabled(withReturn);
    w.control<QPushButton>(QStringLiteral("InsertConfigName"))->setEnabled(true);
    w.control<QPushButton>(QStringLiteral("InsertUrlAddress"))->setEnabled(true);
}

void insertPlaceholder(Window1& w, const QString& placeholder)
{
    // value() yields a default if the entry does not exist, and a negative position becomes 0.
    const int p = std::max(0, w.champsavecPB.value(1));
    if (w.champsavecPB.value(0) == kMessage) {
        auto* field = message(w);
        QString text = field->toPlainText();
        // The text may be shorter than the remembered position, and QString::insert past the end
        // would pad the gap with spaces.
        const int at = std::min(p, int(text.size()));
        // Selected text is kept and the placeholder goes before it: "Hello world" with "world"
        // selected has position 6 and becomes "Hello %return%world", with the caret at 6 + 8 = 14.
        text.insert(at, placeholder);
        // Replacing the whole text sends the caret back to the start and clears the undo history,
        // so the caret is set again from `at`.
        field->setPlainText(text);
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(at + int(placeholder.size()));
        // textCursor() returns a copy; moving it has no effect on the field until it is handed
        // back.
        field->setTextCursor(cursor);
        field->setFocus();
    } else {
        auto* field = subject(w);
        QString text = field->text();
        const int at = std::min(p, int(text.size()));
        text.insert(at, placeholder);
        field->setText(text);
        field->setCursorPosition(at + int(placeholder.size()));
        // Focus returns after the caret is placed, so the position recorded next is the one behind
        // the placeholder and a second insertion follows the first.
        field->setFocus();
    }
}

} // namespace

void DisableInsertButtons(Window1& w)
{
    // Only the buttons change; the remembered field and position stay as they are.
    for (const char* name : {"Insert_Return", "InsertConfigName", "InsertUrlAddress"})
        w.control<QPushButton>(QString::fromLatin1(name))->setEnabled(false);
}

void Window1::Subject_GotFocus()
{
    champsavecPB[0] = kSubject;
    champsavecPB[1] = selectionStart(subject(*this));
    // The subject is a single line, so "%return%" is offered for the message only.
    enableInsertButtons(*this, false);
}

void Window1::Message_GotFocus()
{
    champsavecPB[0] = kMessage;
    champsavecPB[1] = selectionStart(message(*this));
    enableInsertButtons(*this, true);
}

void Window1::Subject_SelChange()
{
    // Only the position is updated; the field it belongs to is the one set by the last GotFocus.
    champsavecPB[1] = selectionStart(subject(*this));
}

void Window1::Subject_TextChange()
{
    champsavecPB[1] = selectionStart(subject(*this));
}

void Window1::Message_SelChange()
{
    champsavecPB[1] = selectionStart(message(*this));
}

void Window1::Message_TextChange()
{
    champsavecPB[1] = selectionStart(message(*this));
}

// Nothing is reset when the focus leaves, because a click on an insert button can take it away and
// insertPlaceholder still needs the field and position.
void Window1::Subject_LostFocus() {}

void Window1::Message_LostFocus() {}

void Window1::Insert_Return_Action()
{
    insertPlaceholder(*this, QStringLiteral("%return%"));
}

void Window1::InsertConfigName_Action()
{
    insertPlaceholder(*this, QStringLiteral("%configname%"));
}

void Window1::InsertUrlAddress_Action()
{
    insertPlaceholder(*this, QStringLiteral("%configURL%"));
}

} // namespace orrimo
