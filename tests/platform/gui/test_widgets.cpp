// The smaller pieces of the widget layer: control lookup, key texts, the one-column list box, the progress
// wheel and the application's handler of escaped exceptions.
#include "platform/gui/application.h"
#include "platform/gui/control_events.h"
#include "platform/gui/control_lookup.h"
#include "platform/gui/list_box.h"
#include "platform/gui/progress_wheel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "support/wait.h"

namespace {

// Drives small widgets directly, by calls, simulated clicks and keys, and checks what they answer
// or raise. The lookups are tried on windows filled with labels, some of which share one name and
// differ by index; a lookup that fails throws ControlNotFound and never returns null. The list box
// counts rows from 0 and uses -1 for no selection. Where a result comes through the event loop, as
// with the wheel's steps or the end of an edit, the test waits for it.
TEST(ControlLookup, FindsByNameAndIndexAndThrowsOtherwise)
{
    QWidget window;
    auto* plain = new QLabel(&window);
    plain->setObjectName("Label");
    // The gap at index 1 gives the lookups below an element that is missing although its name
    // exists.
    for (int i : {0, 2}) {
        auto* element = new QLabel(&window);
        element->setObjectName("Array");
        gui::setControlIndex(element, i);
    }
    EXPECT_EQ(gui::findControl<QLabel>(&window, "Label"), plain);
    EXPECT_EQ(gui::controlIndex(gui::findControl<QLabel>(&window, "Array", 2)), 2);
    EXPECT_THROW(gui::findControl<QLabel>(&window, "Array", 1), gui::ControlNotFound);
    // A name shared by indexed elements is not enough: without an index neither of them is chosen.
    EXPECT_THROW(gui::findControl<QLabel>(&window, "Array"), gui::ControlNotFound);
    EXPECT_THROW(gui::findControl<QLabel>(&window, "Missing"), gui::ControlNotFound);
    // The label exists, but the type asked for must match too.
    EXPECT_THROW(gui::findControl<QLineEdit>(&window, "Label"), gui::ControlNotFound);
    EXPECT_THROW(gui::findControl<QLabel>(nullptr, "Label"), gui::ControlNotFound);
}

// The name index answers like the walk of the tree after the window changes under it: each case changes a
// window whose controls have all been looked up once (so every one is in the index) and checks the lookups.
TEST(ControlIndex, StaysInStepWithTheControls)
{
    // One change to the window and the lookups that must hold after it. Both functions get the
    // same pointers, so where the change deletes plain, the check must not use it.
    struct Case
    {
        const char* what;
        std::function<void(QWidget& window, QLabel* plain, QLabel* element)> change;
        std::function<void(const gui::ControlIndex& index, QLabel* plain, QLabel* element)> check;
    };
    const Case cases[] = {
        {"a control made later is found",
         [](QWidget& window, QLabel*, QLabel*) {
             // Made after the index, so the lookup must find a control that was not there when the
             // index was built.
             auto* later = new QLabel(&window);
             later->setObjectName("Later");
         },
         [](const gui::ControlIndex& index, QLabel*, QLabel*) {
             EXPECT_EQ(index.find<QLabel>("Later")->parent(), index.root());
         }},
        {"a destroyed control is no longer found", [](QWidget&, QLabel* plain, QLabel*) { delete plain; },
         [](const gui::ControlIndex& index, QLabel*, QLabel*) {
             EXPECT_THROW(index.find<QLabel>("Label"), gui::ControlNotFound);
             EXPECT_NE(index.find<QLabel>("Array", 2), nullptr);
         }},
        {"a destroyed control is replaced by a new one of the same name",
         [](QWidget& window, QLabel* plain, QLabel*) {
             delete plain;
             auto* again = new QLabel(&window);
             again->setObjectName("Label");
             // The text tells the new label from the old one; the address could not, since the new
             // label may get the freed memory.
             again->setText("again");
         },
         [](const gui::ControlIndex& index, QLabel*, QLabel*) {
             EXPECT_EQ(index.find<QLabel>("Label")->text(), "again");
         }},
        {"a renamed control answers to its new name only",
         [](QWidget&, QLabel* plain, QLabel*) { plain->setObjectName("Renamed"); },
         [](const gui::ControlIndex& index, QLabel* plain, QLabel*) {
             EXPECT_THROW(index.find<QLabel>("Label"), gui::ControlNotFound);
             EXPECT_EQ(index.find<QLabel>("Renamed"), plain);
         }},
        {"a re-indexed element answers to its new index only",
         [](QWidget&, QLabel*, QLabel* element) { gui::setControlIndex(element, 5); },
         [](const gui::ControlIndex& index, QLabel*, QLabel* element) {
             EXPECT_THROW(index.find<QLabel>("Array", 2), gui::ControlNotFound);
             EXPECT_EQ(index.find<QLabel>("Array", 5), element);
             EXPECT_NE(index.find<QLabel>("Array", 0), nullptr);
         }},
        {"a control moved out of the window is no longer found",
         [](QWidget&, QLabel* plain, QLabel*) { plain->setParent(nullptr); },
         [](const gui::ControlIndex& index, QLabel* plain, QLabel*) {
             EXPECT_THROW(index.find<QLabel>("Label"), gui::ControlNotFound);
             // Without a parent the label is no longer deleted with the window, so it is deleted
             // here, after the lookup.
             delete plain;
         }},
        {"a control moved deeper into the window is still found",
         [](QWidget& window, QLabel* plain, QLabel*) {
             // The label becomes a grandchild of the window, so the index has to cover all levels
             // below the root and not only the direct children.
             auto* box = new QWidget(&window);
             plain->setParent(box);
         },
         [](const gui::ControlIndex& index, QLabel* plain, QLabel*) { EXPECT_EQ(index.find<QLabel>("Label"), plain); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* plain = new QLabel(&window);
        plain->setObjectName("Label");
        // After the loop this points to the last element made, the one with index 2.
        QLabel* element = nullptr;
        for (int i : {0, 2}) {
            element = new QLabel(&window);
            element->setObjectName("Array");
            gui::setControlIndex(element, i);
        }
        const gui::ControlIndex index(&window);
        // These lookups stop the test on failure, because the change and the check below rely on
        // these controls.
        ASSERT_EQ(index.find<QLabel>("Label"), plain);
        ASSERT_EQ(index.find<QLabel>("Array", 2), element);
        ASSERT_NE(index.find<QLabel>("Array", 0), nullptr);
        // A missing name, a missing element and the wrong kind throw, before and after the change.
        EXPECT_THROW(index.find<QLabel>("Missing"), gui::ControlNotFound);
        EXPECT_THROW(index.find<QLineEdit>("Label"), gui::ControlNotFound);
        c.change(window, plain, element);
        c.check(index, plain, element);
        EXPECT_THROW(index.find<QLabel>("Missing"), gui::ControlNotFound);
        EXPECT_THROW(index.find<QLabel>("Array", 1), gui::ControlNotFound);
    }
    // An index made without a window has nothing to search, and it throws like any other failed
    // lookup.
    EXPECT_THROW(gui::ControlIndex().find<QLabel>("Label"), gui::ControlNotFound);
}

TEST(ControlEvents, KeyTexts)
{
    struct Case
    {
        Qt::Key key;
        QString text;
        // The code of the single character expected; Return and Enter give different ones, 13 and
        // 3.
        int code;
    };
    const Case cases[] = {
        {Qt::Key_Return, QString(), 13}, {Qt::Key_Enter, QString(), 3}, {Qt::Key_Tab, QString(), 9},
        {Qt::Key_Escape, QString(), 27}, {Qt::Key_A, "a", 'a'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The first four events carry no text, so their character must come from the key. For the
        // last one the text decides: "a" is 97, while the key's own value is that of the capital,
        // 65.
        QKeyEvent e(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
        const QString t = gui::keyText(&e);
        // Checked first, since reading the first character of an empty text is not allowed.
        ASSERT_EQ(t.size(), 1);
        EXPECT_EQ(t.at(0).unicode(), c.code);
    }
}

TEST(ListBox, RowsCountFromZeroAndAreChecked)
{
    gui::ListBox box;
    EXPECT_EQ(box.ListIndex(), -1);
    EXPECT_EQ(box.Text(), QString());
    box.AddRow("a");
    box.AddRow("c");
    // Goes in before the row that now has index 1, which gives a, b, c.
    box.InsertRow(1, "b");
    EXPECT_EQ(box.ListCount(), 3);
    EXPECT_EQ(box.List(1), "b");
    box.setListIndex(2);
    EXPECT_EQ(box.Text(), "c");
    // Setting -1 is allowed and clears the selection, although -1 is out of range for the calls on
    // rows below.
    box.setListIndex(-1);
    EXPECT_EQ(box.ListIndex(), -1);
    EXPECT_THROW(box.List(3), std::out_of_range);
    EXPECT_THROW(box.RemoveRow(-1), std::out_of_range);
    EXPECT_THROW(box.InsertRow(5, "x"), std::out_of_range);
    // The rows behind the removed one move up, so "b" goes from 1 to 0.
    box.RemoveRow(0);
    EXPECT_EQ(box.List(0), "b");
}

TEST(ListBox, EditingACellEndsWithCellLostFocus)
{
    gui::ListBox box;
    box.resize(200, 100);
    box.AddRow("first");
    box.setColumnEditable(0, true);
    box.show();
    QApplication::setActiveWindow(&box);
    // The editor is looked up below as the widget with the focus, and Qt reports one only while a
    // window of the application is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    QSignalSpy lost(&box, &gui::ListBox::CellLostFocus);
    box.EditCell(0, 0);
    ASSERT_TRUE(box.Editing());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    editor->setText("changed");
    // Return ends the edit. The signal may come only once the event loop runs, hence the wait, and
    // the new text must be in the row by then.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return lost.count() == 1; }, 5000));
    EXPECT_EQ(lost.at(0).at(0).toInt(), 0);
    EXPECT_EQ(box.List(0), "changed");
}

TEST(ListBox, AHandledClickGoesNoFurther)
{
    gui::ListBox box;
    box.resize(200, 100);
    box.AddRow("a");
    box.AddRow("b");
    box.show();
    QList<int> clicked;
    // Captured by reference, so the same handler answers true for the first click and false for
    // the second. Only the second click goes on to select the row.
    bool handled = true;
    box.setCellClickHandler([&](int row, int, int, int) {
        clicked << row;
        return handled;
    });
    const QPoint second = box.visualRect(box.model()->index(1, 0)).center();
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(clicked, QList<int>{1});
    EXPECT_EQ(box.ListIndex(), -1);
    handled = false;
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(box.ListIndex(), 1);
}

TEST(ProgressWheel, TurnsOnlyWhileShownAndEnabled)
{
    QWidget host;
    auto* wheel = new gui::ProgressWheel(&host);
    wheel->setGeometry(0, 0, 16, 16);
    host.show();
    const int start = wheel->step();
    // The wheel moves on only while events are processed, so the test waits for the first step
    // before it hides the wheel.
    ASSERT_TRUE(testsupport::waitUntil([&] { return wheel->step() != start; }, 5000));
    wheel->hide();
    const int stopped = wheel->step();
    // Events go on being processed for a while after hiding; a wheel that still turned would show
    // another step afterwards.
    testsupport::drainEvents(200);
    EXPECT_EQ(wheel->step(), stopped);
    EXPECT_FALSE(wheel->grab().isNull());
}

// Stands in for a widget whose handler fails: it throws on a User event and leaves other events to
// QObject.
class Thrower : public QObject
{
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};

TEST(Application, ExceptionsFromHandlersReachTheOneHandler)
{
    QString seen;
    gui::Application::setUnhandledErrorHandler([&](const std::exception& e) { seen = e.what(); });
    Thrower target;
    QEvent event(QEvent::User);
    // The exception does not leave guarded: its text goes to the handler set above and the call
    // returns false. sendEvent does not take ownership, so the event may live on the stack.
    const bool handled = gui::Application::guarded([&] { return QCoreApplication::sendEvent(&target, &event); });
    EXPECT_FALSE(handled);
    EXPECT_EQ(seen, "handler failed");

    // Cleared so that the text of the first error cannot pass for a new one. The None event does
    // not throw, so the handler must stay silent.
    seen.clear();
    QEvent other(QEvent::None);
    gui::Application::guarded([&] { return QCoreApplication::sendEvent(&target, &other); });
    EXPECT_EQ(seen, QString());
}

} // namespace
