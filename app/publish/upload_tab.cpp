/*
 * Fills the upload tab as it is entered. The numbered SMTP settings in Globals become a list of
 * rules, one is chosen for this machine, and its number reads the same settings again for the four
 * fields. Entering then runs showpublish, records the selected row and sets the status timer and
 * the carets.
 */
#include "app/publish/upload_tab.h"

#include "app/startup/config_model.h"
#include "app/startup/globals.h"
#include "app/window/window1.h"
#include "common/smtp_rule.h"
#include "platform/timer/timer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace orrimo {

namespace {

// Globals numbers its rules from 1 while the list starts at 0, so rule i lands at position i - 1.
// A rule without a stored port gets 25.
QList<SMTPRule> rulesFromGlobals()
{
    QList<SMTPRule> rules;
    for (int i = 1; i <= Globals::nbconfigSMTP; ++i) {
        SMTPRule rule;
        rule.IP1 = Globals::IP1.value(i);
        rule.IP2 = Globals::IP2.value(i);
        rule.IP3 = Globals::IP3.value(i);
        rule.IP4 = Globals::IP4.value(i);
        rule.serverSMTP = Globals::serverSMTP.value(i);
        rule.loginSMTP = Globals::loginSMTP.value(i);
        rule.PasswordSMTP = Globals::PasswordSMTP.value(i);
        rule.portSMTP = Globals::portSMTP.value(i, 25);
        rules.append(rule);
    }
    return rules;
}

void setField(Window1& w, const char* name, const QString& text)
{
    w.control<QLineEdit>(QString::fromLatin1(name))->setText(text);
}

void caretAtStart(QLineEdit* edit)
{
    edit->setCursorPosition(0);
    edit->deselect();
}

} // namespace

void ChooseAndFillSmtpFields(Window1& w)
{
    if (Globals::nbconfigSMTP <= 0)
        return;
    // The result is a rule number, not a list position: 2 means the list's second element and
    // serverSMTP.value(2). Zero or less means that no rule fits.
    const int i = chooseSMTPRuleForThisMachine(rulesFromGlobals());
    if (i <= 0)
        return;
    setField(w, "EmailSMTP", Globals::serverSMTP.value(i));
    setField(w, "EmailLogin", Globals::loginSMTP.value(i));
    setField(w, "EmailPassword", Globals::PasswordSMTP.value(i));
    setField(w, "EmailPort", QString::number(Globals::portSMTP.value(i, 25)));
}

void EnterUploadTab(Window1& w)
{
    ChooseAndFillSmtpFields(w);
    for (const char* name : {"Insert_Return", "InsertConfigName", "InsertUrlAddress"})
        w.control<QPushButton>(QString::fromLatin1(name))->setEnabled(false);
    w.showpublish();
    // Read after showpublish, so it is the row selected once the tab is filled.
    w.previous_Pup_upload = w.control<QComboBox>(QStringLiteral("PupM_Upload"))->currentIndex();
    auto* status = w.timer(QStringLiteral("TimerStatus"));
    status->setMode(platform::Timer::ModeMultiple);
    caretAtStart(w.control<QLineEdit>(QStringLiteral("EmailName")));
    caretAtStart(w.control<QLineEdit>(QStringLiteral("Subject")));
    w.control<QPlainTextEdit>(QStringLiteral("Message"))->moveCursor(QTextCursor::Start);
}

} // namespace orrimo
