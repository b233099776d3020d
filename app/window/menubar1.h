#pragma once
// The menu bar: File (Quit), Edit (Cut, Copy, Paste and a separator) and Update ("Check for update",
// "About Orrimo"). Menus and items are reached by name. Quit, Check for update and About only emit their
// action's triggered signal: their owners (the main window for Quit, the application for the other two)
// connect to it.
#include <QMenuBar>

class QAction;

namespace orrimo {

class MenuBar1 : public QMenuBar
{
    Q_OBJECT
public:
    explicit MenuBar1(QWidget* parent = nullptr);

    // The menu or item of that name (a menu's own action for "FileMenu", "EditMenu", "UpdateMenu");
    // throws gui::ControlNotFound for any other name.
    QAction* item(const QString& name) const;

private:
    void Untitled1();
    void Untitled2();
    void Untitled3();
    QMenu* addNamedMenu(const QString& name, const QString& caption);
    QAction* addItem(const QString& menu, const QString& name, const QString& caption, const QKeySequence& shortcut);
};

} // namespace orrimo
