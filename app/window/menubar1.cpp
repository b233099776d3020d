/*
 * Builds the menus, whose entries are reached by object name instead of through stored pointers.
 * The constructor runs one builder per menu; each builder adds its menu first and then its items,
 * because an item looks its menu up by name. Cut, Copy and Paste are connected here to the focused
 * widget, while the other commands wait for outside code to fetch them with item() and connect to
 * them.
 */
#include "app/window/menubar1.h"

#include "platform/gui/control_lookup.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace orrimo {

namespace {
// The Edit commands act on the text field that has the focus.
void sendToFocus(const char* slot)
{
    // Without a focused widget the command does nothing. The slot is found by name at run time, so
    // one call serves different field classes, provided the class has an invokable method of that
    // name.
    if (QWidget* w = QApplication::focusWidget())
        QMetaObject::invokeMethod(w, slot);
}
} // namespace

MenuBar1::MenuBar1(QWidget* parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("MenuBar1"));
    Untitled1();
    Untitled2();
    Untitled3();
}

// The menu and its own action share one name: addItem finds the QMenu by it and item() the
// QAction, and the type asked for keeps the two apart.
QMenu* MenuBar1::addNamedMenu(const QString& name, const QString& caption)
{
    QMenu* menu = addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

QAction* MenuBar1::addItem(const QString& menuName, const QString& name, const QString& caption,
                           const QKeySequence& shortcut)
{
    auto* menu = findChild<QMenu*>(menuName);
    // A menu that has not been added yet ends here, so addNamedMenu must run before the first
    // addItem for it.
    if (!menu)
        gui::throwControlNotFound(menuName, gui::kNoIndex, "QMenu");
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

void MenuBar1::Untitled1()
{
    addNamedMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    QAction* quit = addItem(QStringLiteral("FileMenu"), QStringLiteral("FileQuit"), QStringLiteral("Quit"),
                            QKeySequence(QStringLiteral("Ctrl+Q")));
    quit->setMenuRole(QAction::QuitRole);
}

void MenuBar1::Untitled2()
{
    addNamedMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
    QAction* cut = addItem(QStringLiteral("EditMenu"), QStringLiteral("EditCut"), QStringLiteral("Cu&t"),
                           QKeySequence(QStringLiteral("Ctrl+X")));
    QAction* copy = addItem(QStringLiteral("EditMenu"), QStringLiteral("EditCopy"), QStringLiteral("&Copy"),
                            QKeySequence(QStringLiteral("Ctrl+C")));
    QAction* paste = addItem(QStringLiteral("EditMenu"), QStringLiteral("EditPaste"), QStringLiteral("&Paste"),
                             QKeySequence(QStringLiteral("Ctrl+V")));
    QAction* clear =
        addItem(QStringLiteral("EditMenu"), QStringLiteral("EditClear"), QStringLiteral("-"), QKeySequence());
    clear->setSeparator(true);
    // The fields handle these keys themselves; the menu items serve the mouse.
    for (QAction* a : {cut, copy, paste})
        a->setShortcutContext(Qt::WidgetShortcut);
    connect(cut, &QAction::triggered, this, [] { sendToFocus("cut"); });
    connect(copy, &QAction::triggered, this, [] { sendToFocus("copy"); });
    connect(paste, &QAction::triggered, this, [] { sendToFocus("paste"); });
}

void MenuBar1::Untitled3()
{
    addNamedMenu(QStringLiteral("UpdateMenu"), QStringLiteral("Update"));
    addItem(QStringLiteral("UpdateMenu"), QStringLiteral("check"), QStringLiteral("Check for update"), QKeySequence());
    QAction* about = addItem(QStringLiteral("UpdateMenu"), QStringLiteral("AppleAboutOrrimo"),
                             QStringLiteral("About Orrimo"), QKeySequence());
    // Moves into the application menu where the platform has one.
    about->setMenuRole(QAction::AboutRole);
}

QAction* MenuBar1::item(const QString& name) const
{
    // Searches the whole tree below the bar, since items are children of their menus. Of two
    // actions with the same name only the first is returned, so names must be unique across menus.
    const auto actions = findChildren<QAction*>(name);
    if (actions.isEmpty())
        gui::throwControlNotFound(name, gui::kNoIndex, "QAction");
    return actions.first();
}

} // namespace orrimo
