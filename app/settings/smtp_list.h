#pragma once
// The SMTP server rules window "SMTP servers": one row per rule (four address patterns, server, login, password,
// port) and the sender address. "Close" turns the rows into the rules, gives the sender address back to the main
// window and chooses the server for the machine's address; the title bar's close box discards every edit.
#include "app/window/window1.h"
#include "common/smtp_rule.h"
#include "platform/gui/control_lookup.h"

#include <QDialog>
#include <QStringList>

namespace orrimo {

// The rules that table rows (eight cells each) make: a row whose server, login and password are all empty is
// no rule, wherever it stands (its blank patterns would fit every address); the port is the cell's leading
// number, 0 when it has none.
QList<SMTPRule> RulesFromRows(const QList<QStringList>& rows);

class SMTPList : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 300;

    explicit SMTPList(Window1* main);

    template <class T> T* control(const QString& name, int index = gui::kNoIndex) const
    {
        return m_controls.find<T>(name, index);
    }

    // The table's rows as text, eight cells each.
    QList<QStringList> rows() const;

    void SMTPListBox_Open();
    void SMTPListBox_Change();
    void PushButton1_Action();

private:
    Window1* m_main;
    gui::ControlIndex m_controls;
};

} // namespace orrimo
