/*
 * Turns the preferences tree into the settings held in Globals, at start-up and on a reload. Both
 * paths first read the file into a fresh tree and touch the settings only when that tree proves
 * usable; ApplySettings then replaces them section by section. A record is spread over parallel
 * lists whose entries share a key counted from "1", so key "2" of each list makes up record 2. The
 * order matters: the rule count is read before the rules, and the rules before the server is
 * chosen among them.
 */
#include "daemon/settings_load.h"

#include "common/config_defaults.h"
#include "common/leading_number.h"
#include "common/smtp_rule.h"
#include "common/stored_counts.h"
#include "common/text_clean.h"
#include "daemon/daemon_log.h"
#include "plist/plist_file.h"

#include <algorithm>

namespace orrimo::daemon {

namespace {

// RemoveSC is applied to whatever GetString returns, so a default passes through it as well.
QString text(plistDict& node, const QString& key, const QString& defaultValue = QString())
{
    return RemoveSC(node.GetString(key, defaultValue));
}

plistDict& list(plistDict& root, const char* name)
{
    return *root.child(QString::fromLatin1(name));
}

void readRootSettings(Globals& g, plistDict& r)
{
    g.BooleanLogFile = r.GetBoolean(QStringLiteral("UseLogFile"), false);
    g.uploadModifiyCal = r.GetBoolean(QStringLiteral("UploadAllCalendars"), true);
    g.uploadTime = r.GetInteger(QStringLiteral("UploadTime"), 30);
    // Must be set before readSmtpRules, which takes a count of 0 as the sign to use the
    // single-server keys.
    g.nbconfigsmtp = PresentCount(r, QStringLiteral("configSMTP"), kSmtpRuleLists);
}

void readSmtpRules(Globals& g, plistDict& r)
{
    g.smtpRules.clear();
    if (g.nbconfigsmtp == 0) {
        // A file of an older version: one server, which becomes a rule that fits any address.
        g.EmailSMTP = text(r, QStringLiteral("SMTP_Server"));
        g.EmailLogin = text(r, QStringLiteral("SMTP_Login"));
        g.EmailPassword = text(r, QStringLiteral("SMTP_Password"));
        g.EmailFrom = text(r, QStringLiteral("SMTP_From"));
        g.EmailPort = text(r, QStringLiteral("SMTP_Port"), QStringLiteral("25"));
        // Keeps the count in step with the one rule appended below.
        g.nbconfigsmtp = 1;
        SMTPRule rule;
        rule.serverSMTP = g.EmailSMTP;
        rule.loginSMTP = g.EmailLogin;
        rule.PasswordSMTP = g.EmailPassword;
        // The single-server port is stored as text while a rule holds a number; chooseSmtpServer
        // turns it back into text.
        rule.portSMTP = LeadingInteger(g.EmailPort);
        g.smtpRules.append(rule);
        return;
    }
    // The sender is one value for all rules, so chooseSmtpServer leaves it alone.
    g.EmailFrom = text(r, QStringLiteral("SMTP_From"));
    // Keys count from 1 and the list from 0: the rule stored under "3" lands at index 2.
    for (int i = 1; i <= g.nbconfigsmtp; ++i) {
        const QString k = QString::number(i);
        SMTPRule rule;
        rule.IP1 = text(list(r, "IP1"), k);
        rule.IP2 = text(list(r, "IP2"), k);
        rule.IP3 = text(list(r, "IP3"), k);
        rule.IP4 = text(list(r, "IP4"), k);
        rule.serverSMTP = text(list(r, "serverSMTP"), k);
        rule.loginSMTP = text(list(r, "loginSMTP"), k);
        rule.PasswordSMTP = text(list(r, "passwordSMTP"), k);
        rule.portSMTP = list(r, "portSMTP").GetInteger(k, 25);
        g.smtpRules.append(rule);
    }
}

// The rule for this machine's address; with none fitting, the previous choice stays.
void chooseSmtpServer(Globals& g)
{
    const int chosen = chooseSMTPRuleForThisMachine(g.smtpRules);
    // The choice counts from 1. With three rules, 3 reads index 2, while 0 or 4 leaves the server
    // fields as they are.
    if (chosen < 1 || chosen > g.smtpRules.size())
        return;
    const SMTPRule& rule = g.smtpRules.at(chosen - 1);
    g.EmailSMTP = rule.serverSMTP;
    g.EmailLogin = rule.loginSMTP;
    g.EmailPassword = rule.PasswordSMTP;
    g.EmailPort = QString::number(rule.portSMTP);
}

void readCalendars(Globals& g, plistDict& r)
{
    g.calendars.clear();
    const int n = PresentCount(r, QStringLiteral("CalendarsNumber"), kCalendarLists);
    // The cast relies on PresentCount giving no negative number.
    g.calendars.reserve(size_t(n));
    for (int i = 1; i <= n; ++i) {
        const QString k = QString::number(i);
        DaemonCalendar c;
        c.pathIcalFile = text(list(r, "CalendarAbsPath"), k);
        c.icalfile = text(list(r, "CalendarFile"), k);
        c.icalfilerename = text(list(r, "CalendarRename"), k);
        // Holds a date despite the field's name: the value comes from "CalendarDate", with 0 for a
        // missing entry.
        c.taille = list(r, "CalendarDate").GetDouble(k, 0);
        g.calendars.push_back(c);
    }
}

// Each field falls back on its own: a configuration that lacks only its "Timeout" entry gets 30
// and keeps its other stored values. `k` is the configuration's number as text, counted from 1.
DaemonConfig readConfiguration(plistDict& r, const QString& k)
{
    DaemonConfig c;
    c.configname = text(list(r, "ConfigName"), k);
    c.server = text(list(r, "ServerName"), k);
    c.path = text(list(r, "Path"), k);
    c.login = text(list(r, "Login"), k);
    c.password = text(list(r, "Password"), k);
    c.passive = list(r, "PassiveMode").GetBoolean(k, false);
    c.Uploadencoding = list(r, "Encoding").GetInteger(k, 0);
    c.Timeout = list(r, "Timeout").GetInteger(k, 30);
    c.ToBePublish = text(list(r, "ToBePublish"), k);
    c.EmailAdress = text(list(r, "Email_Address"), k);
    c.EmailChanged = list(r, "Email_Changed").GetBoolean(k, true);
    c.subject_email = text(list(r, "Email_Subject"), k, kDefaultEmailSubject);
    c.message_email = text(list(r, "Email_Message"), k, kDefaultEmailMessage);
    c.httpaddress = text(list(r, "http_Address"), k);
    c.Admin = list(r, "UseAdmin").GetBoolean(k, false);
    c.protocole = list(r, "Protocole").GetInteger(k, 0);
    return c;
}

// Needs a tree that readFile accepted, since nothing is checked again here and the old settings
// are overwritten as it goes.
LoadResult ApplySettings(Globals& g, const std::shared_ptr<plist>& prefs, LoadKind kind)
{
    g.prefs = prefs;
    // The identity that ReloadIfChanged compares with the file on disk; without this line the same
    // file would be loaded again at the next test.
    g.mddate = prefs->readFrom;
    g.unsavedDates.clear();
    plistDict& r = *prefs->root;
    readRootSettings(g, r);
    readSmtpRules(g, r);
    chooseSmtpServer(g);
    readCalendars(g, r);

    const int n = PresentCount(r, QStringLiteral("ConfigNumber"), kConfigurationLists);
    g.configs.clear();
    // By now the SMTP rules and calendars are already the new file's, and the configuration list
    // is empty.
    if (n == 0) {
        Log(g, kStartupPrefix + (kind == LoadKind::StartUp ? QStringLiteral("No configs are found")
                                                           : QStringLiteral("No config is found")));
        return LoadResult::NoConfiguration;
    }
    g.configs.reserve(size_t(n));
    for (int k = 1; k <= n; ++k) {
        DaemonConfig c = readConfiguration(r, QString::number(k));
        // Changes only the text in memory; the tree keeps the stored wording.
        if (kind == LoadKind::StartUp)
            c.message_email.replace(QStringLiteral("%URLadress%"), QStringLiteral("%configURL%"));
        g.configs.push_back(c);
    }
    return LoadResult::Loaded;
}

// The file's tree; null when the file is missing or cannot be used (`reason` says why). The tree keeps the file
// as its descriptor showed it before it was read, so a change made while it is read is seen by the next reload
// test, never missed.
std::shared_ptr<plist> readFile(const Globals& g, QString* reason)
{
    if (!g.fpref.Exists()) {
        *reason = QStringLiteral("the file is missing");
        return nullptr;
    }
    auto prefs = std::make_shared<plist>(g.fpref);
    *reason = UnreadableReason(*prefs);
    // An empty reason is the sign of a usable tree, so a non-null result and an empty `reason` go
    // together.
    return reason->isEmpty() ? prefs : nullptr;
}

} // namespace

LoadResult LoadSettings(Globals& g, LoadKind kind, QString* reason)
{
    // readFile writes through its pointer without testing it, so it gets a local string; the
    // caller's optional one is filled only on failure.
    QString why;
    const auto prefs = readFile(g, &why);
    if (!prefs) {
        if (reason)
            *reason = why;
        return LoadResult::Unreadable;
    }
    return ApplySettings(g, prefs, kind);
}

LoadResult ReloadIfChanged(Globals& g)
{
    // Another file renamed over the name, or one rewritten in place, whatever its second and even with its old time
    // put back; never the daemon's own date save (date_store.h).
    const platform::FileIdentity now = platform::IdentityAt(g.fpref.path());
    if (!now.exists || now == g.mddate)
        return LoadResult::Loaded;
    QString reason;
    const auto prefs = readFile(g, &reason);
    if (!prefs) {
        Log(g, kStartupPrefix + QStringLiteral("Preferences cannot be read: ") + reason +
                   QStringLiteral("; keeping the previous settings"));
        // `g.mddate` keeps the old identity, so the file still counts as changed and the next call
        // tries it again.
        return LoadResult::Unreadable;
    }
    // Logged before ApplySettings, which reads "UseLogFile" anew and may turn the log on or off.
    Log(g, kJobPrefix + QStringLiteral("Preferences have been changed"));
    return ApplySettings(g, prefs, LoadKind::Reload);
}

int UploadPeriodMs(int uploadTime)
{
    // The upper bound keeps the result within an int: 35,000 minutes make 2,100,000,000 ms, below
    // 2,147,483,647, while 36,000 would pass it. A stored 0 or negative value gives one minute,
    // 60,000 ms.
    const qint64 minutes = std::clamp<qint64>(uploadTime, 1, 35000);
    return int(minutes * 60 * 1000);
}

} // namespace orrimo::daemon
