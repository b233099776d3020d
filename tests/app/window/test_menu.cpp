// The menu bar (menus, items, captions, shortcuts; Quit closing the main window through its close event)
// and the About window it opens.
#include "app/window/menubar1.h"
#include "app/window/window1.h"
#include "app/window/window2.h"

#include "platform/gui/canvas.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "support/wait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts close events in place of the base handler, so a test can tell one close from none or from
// two.
class ClosingWindow : public orrimo::Window1
{
public:
    void Event_Close() override { ++closes; }
    int closes = 0;
};

// Finds the About windows among the application's top-level widgets. Hidden ones are skipped, so a
// window that is closed but not yet deleted doesn't count. The pointers are borrowed and go stale
// once a window is closed.
QList<orrimo::Window2*> aboutWindows()
{
    QList<orrimo::Window2*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* about = qobject_cast<orrimo::Window2*>(w); about && about->isVisible())
            found << about;
    }
    return found;
}

TEST(MenuBar, MenusAndItemsInOrder)
{
    orrimo::MenuBar1 bar;
    QStringList menus;
    // Name and caption are joined so that one list comparison checks both, along with the order
    // and number of the menus.
    for (QAction* a : bar.actions())
        menus << a->objectName() + u'=' + a->text();
    EXPECT_EQ(menus, (QStringList{u"FileMenu=&File"_s, u"EditMenu=&Edit"_s, u"UpdateMenu=Update"_s}));

    struct Item
    {
        QString menu;
        QString name;
        QString caption;
        QKeySequence shortcut;
    };
    // The order within each menu matters: the rows also serve as the expected item order further
    // down. An ampersand marks the letter that picks the entry from the keyboard.
    const Item items[] = {
        {u"FileMenu"_s, u"FileQuit"_s, u"Quit"_s, QKeySequence(u"Ctrl+Q"_s)},
        {u"EditMenu"_s, u"EditCut"_s, u"Cu&t"_s, QKeySequence(u"Ctrl+X"_s)},
        {u"EditMenu"_s, u"EditCopy"_s, u"&Copy"_s, QKeySequence(u"Ctrl+C"_s)},
        {u"EditMenu"_s, u"EditPaste"_s, u"&Paste"_s, QKeySequence(u"Ctrl+V"_s)},
        {u"EditMenu"_s, u"EditClear"_s, u"-"_s, QKeySequence()},
        {u"UpdateMenu"_s, u"check"_s, u"Check for update"_s, QKeySequence()},
        {u"UpdateMenu"_s, u"AppleAboutOrrimo"_s, u"About Orrimo"_s, QKeySequence()},
    };
    QMap<QString, QStringList> perMenu;
    for (const Item& it : items) {
        SCOPED_TRACE(it.name.toStdString());
        QAction* a = bar.item(it.name);
        EXPECT_EQ(a->text(), it.caption);
        EXPECT_EQ(a->shortcut(), it.shortcut);
        EXPECT_TRUE(a->isEnabled());
        // The map sorts the menus by name, but each list keeps the table's order; EditMenu
        // collects EditCut, EditCopy, EditPaste, EditClear.
        perMenu[it.menu] << it.name;
    }
    for (auto m = perMenu.begin(); m != perMenu.end(); ++m) {
        QStringList names;
        for (QAction* a : bar.findChild<QMenu*>(m.key())->actions())
            names << a->objectName();
        // Comparing whole lists also catches an item in the menu that the table lacks.
        EXPECT_EQ(names, m.value()) << m.key().toStdString();
    }
    // The Edit menu ends with a separator line, not a Clear command.
    EXPECT_TRUE(bar.item(u"EditClear"_s)->isSeparator());
    // An unknown name throws instead of giving null, which is why the loop above uses the result
    // of item() unchecked.
    EXPECT_THROW(bar.item(u"NoSuchItem"_s), gui::ControlNotFound);
}

TEST(MenuBar, QuitClosesTheMainWindowThroughItsCloseEvent)
{
    ClosingWindow w;
    int quits = 0;
    w.setQuitFunction([&] { ++quits; });
    w.show();
    // trigger() runs the connected code before it returns, so the checks can follow without
    // waiting.
    w.menuBar1()->item(u"FileQuit"_s)->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.closes, 1);
    // Closing and quitting must each happen exactly once, although the command passes through
    // both.
    EXPECT_EQ(quits, 1);
}

TEST(MenuBar, QuitShortcutReachesTheCloseEvent)
{
    ClosingWindow w;
    int quits = 0;
    w.setQuitFunction([&] { ++quits; });
    w.show();
    QApplication::setActiveWindow(&w);
    // A window shortcut is matched only while its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.closes == 1; }, 5000));
    EXPECT_EQ(quits, 1);
}

TEST(MenuBar, EditCommandsActOnTheFocusedField)
{
    orrimo::Window1 w;
    w.setQuitFunction([] {});
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* server = w.control<QLineEdit>(u"iPHPServer"_s);
    auto* path = w.control<QLineEdit>(u"iPHPPath"_s);
    server->setText(u"ftp.example.org"_s);
    server->setFocus();
    // Cut takes only the selected text, so without this the field would stay as it was.
    server->selectAll();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server->hasFocus(); }, 5000));
    w.menuBar1()->item(u"EditCut"_s)->trigger();
    EXPECT_EQ(server->text(), QString());
    path->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return path->hasFocus(); }, 5000));
    // The text travels through the clipboard: cut from the server field, it must land in the path
    // field, which now has the focus.
    w.menuBar1()->item(u"EditPaste"_s)->trigger();
    EXPECT_EQ(path->text(), u"ftp.example.org"_s);
}

TEST(AboutWindow, EachChoiceOpensAnotherWindowShowingTheVersion)
{
    // Set before the menu is used, since the label is expected to show the application's version.
    QCoreApplication::setApplicationVersion(u"2.1.3"_s);
    orrimo::Window1 w;
    w.setQuitFunction([] {});
    // Counted first, so About windows left open by other tests in the process don't upset the
    // total.
    const int before = aboutWindows().size();
    w.menuBar1()->item(u"AppleAboutOrrimo"_s)->trigger();
    w.menuBar1()->item(u"AppleAboutOrrimo"_s)->trigger();
    const auto windows = aboutWindows();
    // Two more windows, not one: a second choice opens a new window and doesn't reuse the first.
    ASSERT_EQ(windows.size(), before + 2);
    for (orrimo::Window2* about : windows) {
        EXPECT_EQ(about->control<QLabel>(u"ST0"_s, 0)->text(), u"2.1.3"_s);
        // The guard turns null when the window is deleted; the plain pointer would dangle and
        // can't be used to find out.
        QPointer<orrimo::Window2> guard(about);
        about->close(); // deletes itself
        // Deletion may come only once the event loop runs, so it is waited for.
        ASSERT_TRUE(testsupport::waitUntil([&] { return guard.isNull(); }, 5000));
    }
}

TEST(AboutWindow, LayoutAndFixedSize)
{
    // This one lives on the stack and must not be closed here, because an About window deletes
    // itself on closing.
    orrimo::Window2 about(u"3.4.5"_s);
    EXPECT_EQ(about.windowTitle(), u"About"_s);
    EXPECT_EQ(about.size(), QSize(299, 204));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(about.control<QLabel>(u"ST0"_s, 0)->text(), u"3.4.5"_s);
    // Several labels share the name ST0, and the second argument picks one of them by index.
    EXPECT_EQ(about.control<QLabel>(u"ST0"_s, 0)->geometry(), QRect(102, 54, 100, 20));
    EXPECT_EQ(about.control<QLabel>(u"ST0"_s, 1)->text(), u"Version"_s);
    EXPECT_EQ(about.control<QLabel>(u"ST0"_s, 1)->geometry(), QRect(104, 36, 100, 20));
    EXPECT_EQ(about.control<QLabel>(u"ST0"_s, 2)->geometry(), QRect(11, 4, 268, 20));
    // This label reaches the window's bottom edge: 86 + 118 = 204.
    EXPECT_EQ(about.control<QLabel>(u"StaticText1"_s)->geometry(), QRect(11, 86, 275, 118));
    auto* icon = about.control<gui::Canvas>(u"Canvas1"_s);
    EXPECT_EQ(icon->geometry(), QRect(238, 26, 48, 48));
    // The picture has the same size as its canvas, 48 by 48.
    EXPECT_EQ(icon->Backdrop().size(), QSize(48, 48));
}

} // namespace
