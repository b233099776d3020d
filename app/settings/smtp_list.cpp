/*
 * Edits the SMTP rules in a table and carries them to and from the parallel arrays in Globals,
 * which are used from index 1. The main window's button creates the dialog, copies the rules and
 * sender address in and ends the table with an empty row; selection changes then keep such a row
 * at the end. Edits stay in the table until "Close", which reads the cells back as text, drops
 * rows that make no rule, overwrites the arrays and only then updates the main window's mail
 * fields.
 */
#include "app/settings/smtp_list.h"

#include "app/publish/upload_tab.h"
#include "app/startup/globals.h"
#include "app/window/control_builder.h"
#include "common/leading_number.h"
#include "platform/gui/list_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace orrimo {

namespace {

// The column order is fixed: four address parts, server, login, password, port. The headings, the
// widths, RulesFromRows and the code that fills the table all rely on it and must change together.
constexpr int kColumns = 8;
constexpr int kPasswordColumn = 6;

// Shows a password as one bullet per character; the editor edits the real text.
class MaskedDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        // Only the painted text is replaced: "abc" shows as three bullets while the item keeps
        // "abc", which is what the rules are read from.
        return QString(value.toString().size(), QChar(0x2022));
    }
};

} // namespace

QList<SMTPRule> RulesFromRows(const QList<QStringList>& rows)
{
    QList<SMTPRule> rules;
    for (const QStringList& row : rows) {
        // value() gives an empty string past the end, so a row with fewer than eight cells is read
        // as if the rest were blank.
        const auto cell = [&row](int i) { return row.value(i); };
        // Addresses or a port alone do not make a rule: a row with only "10" in the first cell and
        // "25" as port is skipped.
        if (cell(4).isEmpty() && cell(5).isEmpty() && cell(6).isEmpty())
            continue;
        SMTPRule rule;
        rule.IP1 = cell(0);
        rule.IP2 = cell(1);
        rule.IP3 = cell(2);
        rule.IP4 = cell(3);
        rule.serverSMTP = cell(4);
        rule.loginSMTP = cell(5);
        rule.PasswordSMTP = cell(6);
        rule.portSMTP = LeadingInteger(cell(7));
        rules.append(rule);
    }
    return rules;
}

SMTPList::SMTPList(Window1* main) : QDialog(main), m_main(main), m_controls(this)
{
    setObjectName(QStringLiteral("SMTPList"));
    setWindowTitle(QStringLiteral("SMTP servers"));
    // The dialog frees itself once closed, by either route, so no pointer to it may be kept after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The main window takes no input while the dialog is open, although show() returns at once.
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);
    setWindowFlags(Qt::Sheet | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    ControlBuilder b(this, nullptr);
    b.label(QStringLiteral("StaticText1"), gui::kNoIndex, 0, {11, 15, 399, 97},
            QStringLiteral("According to your location, you can use various IP address and then various STMP server "
                           "to send email. Here, you define which SMTP server you use, based on your current IP "
                           "value.\nYour IP is compared to the values on the following listbox, and if all indicated "
                           "values match, the corresponding server is used.\nLeave a IP component empty to not "
                           "specified it."),
            Look().multiline(true));
    b.label(QStringLiteral("StaticText3"), gui::kNoIndex, 0, {4, 114, 142, 20},
            QStringLiteral("Compare current IP to"));
    b.label(QStringLiteral("StaticText2"), gui::kNoIndex, 0, {172, 114, 211, 20},
            QStringLiteral("SMTP server used to send mail"));
    auto* table = b.listBox(QStringLiteral("SMTPListBox"), 0, {0, 138, 430, 112});
    b.label(QStringLiteral("StaticText4"), gui::kNoIndex, 0, {17, 269, 71, 20}, QStringLiteral("Email from"));
    b.edit(QStringLiteral("EFEmailFrom"), 0, {100, 267, 190, 22}, QString());
    auto* close = b.button(QStringLiteral("PushButton1"), 0, {300, 269, 110, 20}, QStringLiteral("Close"));
    // In a QDialog, Return presses an auto-default button; without these two lines, Return in the
    // sender field could close the window and commit the rules.
    close->setAutoDefault(false);
    close->setDefault(false);

    // The columns must exist before the headings are set, since labels beyond the column count are
    // ignored.
    table->setColumnCount(kColumns);
    table->setHorizontalHeaderLabels({QStringLiteral("IP"), QStringLiteral("IP"), QStringLiteral("IP"),
                                      QStringLiteral("IP"), QStringLiteral("Server"), QStringLiteral("Login"),
                                      QStringLiteral("Password"), QStringLiteral("Port")});
    table->setHasHeading(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setGridStyle(Qt::DotLine);
    const int usable = kWidth - 16; // the vertical scroll bar's room
    const int percents[kColumns] = {8, 8, 8, 8, 28, 15, 15, 10};
    // Integer division rounds down, so the columns cannot outgrow the room: of 414 pixels, 8%
    // gives 33, 28% gives 115, 15% gives 62 and 10% gives 41, together 412. This matters because
    // the horizontal scroll bar is off.
    for (int col = 0; col < kColumns; ++col)
        table->setColumnWidth(col, usable * percents[col] / 100);
    // The view does not take ownership of a delegate, so the table is made its parent to free it.
    table->setItemDelegateForColumn(kPasswordColumn, new MaskedDelegate(table));

    connect(table, &gui::ListBox::Open, this, [this] { SMTPListBox_Open(); });
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { SMTPListBox_Change(); });
    connect(close, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    // Raised after the connections, because SMTPListBox_Open makes the columns editable and would
    // miss an earlier signal.
    table->raiseOpen();
}

// Blank rows are included, the spare last one too; leaving them out is the work of RulesFromRows.
QList<QStringList> SMTPList::rows() const
{
    auto* table = control<gui::ListBox>(QStringLiteral("SMTPListBox"));
    QList<QStringList> rows;
    for (int r = 0; r < table->ListCount(); ++r) {
        QStringList row;
        for (int col = 0; col < kColumns; ++col)
            row.append(table->Cell(r, col));
        rows.append(row);
    }
    return rows;
}

void SMTPList::SMTPListBox_Open()
{
    auto* table = control<gui::ListBox>(QStringLiteral("SMTPListBox"));
    for (int col = 0; col < kColumns; ++col)
        table->setColumnEditable(col, true);
}

// Appends a fresh row once the last one holds something, so there is room for another rule. It
// runs when the selection moves, not while a cell is typed in. Should adding the row trigger it
// again, the new last row is empty and nothing more is added.
void SMTPList::SMTPListBox_Change()
{
    auto* table = control<gui::ListBox>(QStringLiteral("SMTPListBox"));
    const int last = table->ListCount() - 1;
    if (last < 0)
        return;
    // The port column is left out of the test, so a port alone does not bring a new row.
    for (int col = 0; col <= kPasswordColumn; ++col) {
        if (!table->Cell(last, col).isEmpty()) {
            table->AddRow(QString());
            return;
        }
    }
}

void SMTPList::PushButton1_Action()
{
    const QList<SMTPRule> rules = RulesFromRows(rows());
    const int n = int(rules.size());
    Globals::nbconfigSMTP = n;
    // The loop writes elements 1 to n, so the arrays must be resized first; rule i comes from
    // rules[i - 1].
    Globals::ResizeSmtpRules(n);
    for (int i = 1; i <= n; ++i) {
        const SMTPRule& rule = rules[i - 1];
        Globals::IP1[i] = rule.IP1;
        Globals::IP2[i] = rule.IP2;
        Globals::IP3[i] = rule.IP3;
        Globals::IP4[i] = rule.IP4;
        Globals::serverSMTP[i] = rule.serverSMTP;
        Globals::loginSMTP[i] = rule.loginSMTP;
        Globals::PasswordSMTP[i] = rule.PasswordSMTP;
        Globals::portSMTP[i] = rule.portSMTP;
    }
    if (m_main) {
        m_main->control<QLineEdit>(QStringLiteral("EmailFrom"))
            ->setText(control<QLineEdit>(QStringLiteral("EFEmailFrom"))->text());
        // With no rules left there is nothing to choose from, and the main window's server fields
        // keep their contents.
        if (n != 0)
            ChooseAndFillSmtpFields(*m_main);
    }
    // Comes last because closing also schedules the deletion of this object.
    close();
}

// "Edit": a new rules window, filled from the rules and the sender address, shown without waiting for it.
void Window1::PushButton1_Action()
{
    auto* window = new SMTPList(this);
    auto* table = window->control<gui::ListBox>(QStringLiteral("SMTPListBox"));
    for (int i = 1; i <= Globals::nbconfigSMTP; ++i) {
        table->AddRow(QString());
        const int r = table->ListCount() - 1;
        // value() guards against arrays shorter than the rule count: text cells come out empty and
        // the port falls back to 25, the standard SMTP port.
        const QStringList cells = {Globals::IP1.value(i),          Globals::IP2.value(i),
                                   Globals::IP3.value(i),          Globals::IP4.value(i),
                                   Globals::serverSMTP.value(i),   Globals::loginSMTP.value(i),
                                   Globals::PasswordSMTP.value(i), QString::number(Globals::portSMTP.value(i, 25))};
        for (int col = 0; col < kColumns; ++col)
            table->setCell(r, col, cells[col]);
    }
    // The blank row for a new rule; left empty, it is dropped again on "Close".
    table->AddRow(QString());
    window->control<QLineEdit>(QStringLiteral("EFEmailFrom"))
        ->setText(control<QLineEdit>(QStringLiteral("EmailFrom"))->text());
    window->show();
}

} // namespace orrimo
