/*
 * Fills the property list in Globals::prefs from the window's controls and the model arrays, then
 * writes it to disk. SavePrefs drives the work: it takes the preferences lock, collects the upload
 * dates from the file as it stands, runs the four writers over the tree and saves it. The dates
 * must be collected before the save replaces them, and both steps sit under the same lock. Data
 * also flows back: writeCalendars may change w.moddate, and a successful save clears
 * w.moddateRecorded.
 */
#include "app/startup/prefs_save.h"

#include "app/startup/config_model.h"
#include "app/startup/globals.h"
#include "app/window/window1.h"
#include "common/stored_counts.h"
#include "common/stored_dates.h"
#include "platform/files/file_lock.h"
#include "platform/files/user_folders.h"
#include "platform/gui/style_grid.h"
#include "plist/plist_file.h"
#include "plist/value_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>

namespace orrimo {

namespace {

using CalendarKey = QPair<QString, QString>;

// Drops `key` when it holds an entry of another type than `type`, so that the setter can store the new value.
void makeRoom(plistDict& node, const QString& key, const QString& type)
{
    // Type names are compared without regard to case. An entry that already has the right type
    // stays where it is, and an absent key needs no room.
    if (node.Exists(key) && node.GetType(key).compare(type, Qt::CaseInsensitive) != 0)
        node.Remove(key);
}

void putString(plistDict& node, const QString& key, const QString& value)
{
    PutStringEntry(node, key, value);
}

void putInteger(plistDict& node, const QString& key, double value)
{
    makeRoom(node, key, QStringLiteral("integer"));
    node.SetInteger(key, value);
}

void putBoolean(plistDict& node, const QString& key, bool value)
{
    makeRoom(node, key, QStringLiteral("boolean"));
    node.SetBoolean(key, value);
}

void removeKey(plistDict& node, const QString& key)
{
    // Repeats until the key is gone, so a tree that holds the same key twice keeps no second entry
    // that a later read could find.
    while (node.Exists(key))
        node.Remove(key);
}

// The upload dates the file on disk holds now, by folder path and file name.
QHash<CalendarKey, double> datesOnDisk(const platform::FolderItem& file)
{
    // Keyed by folder and file name, not by position, since the window's rows may stand in another
    // order than the file's entries. A missing or unreadable file gives an empty map, and each row
    // then keeps its model date.
    QHash<CalendarKey, double> dates;
    if (!file.Exists())
        return dates;
    plist disk(file);
    if (!UnreadableReason(disk).isEmpty())
        return dates;
    plistDict& r = *disk.root;
    const int n = PresentCount(r, QStringLiteral("CalendarsNumber"), kCalendarLists);
    for (int i = 1; i <= n; ++i) {
        const QString k = QString::number(i);
        const CalendarKey key{r.child(QStringLiteral("CalendarAbsPath"))->GetString(k, QString()),
                              r.child(QStringLiteral("CalendarFile"))->GetString(k, QString())};
        // The first dated entry of a calendar wins. If entries 1 and 3 name the same folder and
        // file, the date of 1 is taken and 3 is passed over; if 1 has no date, nothing is inserted
        // for it and 3 supplies the date.
        const plistDictPtr stored = r.child(QStringLiteral("CalendarDate"));
        if (!dates.contains(key) && stored->Exists(k))
            dates.insert(key, plisttext::NumberOf(stored->GetValue(k, QString())));
    }
    return dates;
}

const QStringList kLegacySmtpKeys = {QStringLiteral("SMTP_Server"), QStringLiteral("SMTP_Login"),
                                     QStringLiteral("SMTP_Password"), QStringLiteral("SMTP_Port")};

void writeRootScalars(Window1& w, plistDict& r)
{
    putString(r, QStringLiteral("Version"), Globals::version);
    putBoolean(r, QStringLiteral("UploadAllCalendars"),
               w.control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->isChecked());
    putInteger(r, QStringLiteral("UploadTime"),
               plisttext::NumberOf(w.control<QLineEdit>(QStringLiteral("EF_UploadTime"))->text()));
    putBoolean(r, QStringLiteral("UseLogFile"), w.control<QCheckBox>(QStringLiteral("CBLogFile"))->isChecked());
    putString(r, QStringLiteral("SMTP_From"), w.control<QLineEdit>(QStringLiteral("EmailFrom"))->text());
    putInteger(r, QStringLiteral("configSMTP"), Globals::nbconfigSMTP);
}

void writeSmtpRules(plistDict& r)
{
    // The loader turns these keys into rule 1 when no rule count is stored. The count is written
    // by writeRootScalars, so the rule lists below are what the next start goes by.
    for (const QString& key : kLegacySmtpKeys)
        removeKey(r, key);
    for (const QString& key : kSmtpRuleLists)
        removeKey(r, key);
    // Rules are counted from 1 and slot 0 of the arrays is not written: with two rules, portSMTP
    // needs three elements for k = 1 and 2. The size test covers portSMTP alone, so the other
    // seven arrays must be at least as long, or at(k) would run past their end.
    for (int k = 1; k <= Globals::nbconfigSMTP && k < Globals::portSMTP.size(); ++k) {
        const QString entry = QString::number(k);
        r.child(QStringLiteral("IP1"))->SetString(entry, Globals::IP1.at(k));
        r.child(QStringLiteral("IP2"))->SetString(entry, Globals::IP2.at(k));
        r.child(QStringLiteral("IP3"))->SetString(entry, Globals::IP3.at(k));
        r.child(QStringLiteral("IP4"))->SetString(entry, Globals::IP4.at(k));
        r.child(QStringLiteral("serverSMTP"))->SetString(entry, Globals::serverSMTP.at(k));
        r.child(QStringLiteral("loginSMTP"))->SetString(entry, Globals::loginSMTP.at(k));
        r.child(QStringLiteral("passwordSMTP"))->SetString(entry, Globals::PasswordSMTP.at(k));
        r.child(QStringLiteral("portSMTP"))->SetInteger(entry, Globals::portSMTP.at(k));
    }
}

void writeCalendars(Window1& w, plistDict& r, const QHash<CalendarKey, double>& disk)
{
    // Without this, going from five calendars to three would leave entries 4 and 5 in the lists.
    for (const QString& key : kCalendarLists)
        removeKey(r, key);
    auto* grid = w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
    putInteger(r, QStringLiteral("CalendarsNumber"), grid->Rows());
    for (int row = 1; row <= grid->Rows(); ++row) {
        const QString k = QString::number(row);
        const QString folder = grid->CellText(1, row);
        const QString file = grid->CellText(2, row);
        CheckCalendarRow(w, row);
        // A reference, so a date taken from the file also lands in the model; CheckCalendarRow has
        // to come before the subscript. Example: the model holds 100 and the file 250. With the
        // row's flag unset, 250 is written and kept in the model; with it set, 100 is written. A
        // row beyond the end of moddateRecorded counts as unset, and a calendar the file does not
        // know keeps its model date.
        double& date = w.moddate[row];
        const auto found = disk.constFind(CalendarKey{folder, file});
        if (!w.moddateRecorded.value(row) && found != disk.constEnd())
            date = found.value();
        r.child(QStringLiteral("CalendarAbsPath"))->SetString(k, folder);
        r.child(QStringLiteral("CalendarFile"))->SetString(k, file);
        r.child(QStringLiteral("CalendarRename"))->SetString(k, grid->CellText(3, row));
        r.child(QStringLiteral("CalendarDate"))->SetString(k, StoredDateText(date));
    }
}

void writeConfigurations(Window1& w, plistDict& r)
{
    for (const QString& key : kConfigurationLists)
        removeKey(r, key);
    const int n = ConfigCount(w);
    putInteger(r, QStringLiteral("ConfigNumber"), n);
    auto* names = w.control<QComboBox>(QStringLiteral("PupM_PHP"));
    // Configurations count from 0 in the model and from 1 in the file, so configuration 0 is
    // stored under "1". The name comes from the popup's row c, not from the Configuration value,
    // so the popup's rows must stay in step with the model's order.
    for (int c = 0; c < n; ++c) {
        const Configuration v = ConfigurationAt(w, c);
        const QString k = QString::number(c + 1);
        r.child(QStringLiteral("ConfigName"))->SetString(k, names->itemText(c));
        r.child(QStringLiteral("ServerName"))->SetString(k, v.server);
        r.child(QStringLiteral("Path"))->SetString(k, v.path);
        r.child(QStringLiteral("Login"))->SetString(k, v.login);
        r.child(QStringLiteral("Password"))->SetString(k, v.password);
        r.child(QStringLiteral("PassiveMode"))->SetBoolean(k, v.passive);
        r.child(QStringLiteral("Encoding"))->SetInteger(k, v.encoding);
        r.child(QStringLiteral("Timeout"))->SetInteger(k, v.Timeout);
        r.child(QStringLiteral("ToBePublish"))->SetString(k, v.ToBePublish);
        // The file's key names do not follow the member names: httpaddress goes to "http_Address",
        // message_email to "Email_Message". Renaming a member must leave the key as it is, or
        // stored values are no longer found.
        r.child(QStringLiteral("http_Address"))->SetString(k, v.httpaddress);
        r.child(QStringLiteral("Email_Address"))->SetString(k, v.EmailAdress);
        r.child(QStringLiteral("Email_Changed"))->SetBoolean(k, v.EmailChanged);
        r.child(QStringLiteral("Email_Message"))->SetString(k, v.message_email);
        r.child(QStringLiteral("Email_Subject"))->SetString(k, v.subject_email);
        r.child(QStringLiteral("Protocole"))->SetInteger(k, v.protocole);
        r.child(QStringLiteral("UseAdmin"))->SetBoolean(k, v.Admin);
        r.child(QStringLiteral("SetUpDayperWeek"))->SetInteger(k, v.SetUpDayperWeek);
        r.child(QStringLiteral("SetUpDefaultView"))->SetInteger(k, v.SetUpDefaultView);
        r.child(QStringLiteral("SetUpFirstDay"))->SetInteger(k, v.SetUpFirstDay);
        r.child(QStringLiteral("SetUpFirstTime"))->SetInteger(k, v.SetUpFirstTime);
        r.child(QStringLiteral("SetUpGridTime"))->SetInteger(k, v.SetUpGridTime);
        r.child(QStringLiteral("SetUpLanguage"))->SetInteger(k, v.SetUpLanguage);
        r.child(QStringLiteral("SetUpLastTime"))->SetInteger(k, v.SetUpLastTime);
        r.child(QStringLiteral("SetUpCharSet"))->SetInteger(k, v.SetUpCharset);
        r.child(QStringLiteral("SetUpTimeZone"))->SetInteger(k, v.SetUpTimeZone);
        r.child(QStringLiteral("SetUpGoogle"))->SetString(k, v.SetUpGoogle);
    }
}

} // namespace

bool SavePrefs(Window1& w, QString* failure)
{
    // A copy of the shared pointer keeps the tree alive until the function returns, even if
    // Globals::prefs is replaced meanwhile.
    const std::shared_ptr<plist> prefs = Globals::prefs;
    if (failure)
        failure->clear();
    if (!prefs)
        return false;
    const platform::FolderItem file = platform::SpecialFolder::PreferencesFile();
    // Held until the function returns, so the dates read below are still the file's dates when the
    // new tree is written.
    platform::PreferencesLock lock(file);
    if (!lock.isLocked()) {
        // Nothing is written without the lock: another program's save could fall between the re-read and the write.
        if (failure)
            *failure = QStringLiteral("Could not save file ") + file.path() + QStringLiteral(": ") + lock.reason();
        return false;
    }
    const QHash<CalendarKey, double> disk = datesOnDisk(file);

    prefs->Cleanup();
    plistDict& r = *prefs->root;
    writeRootScalars(w, r);
    writeSmtpRules(r);
    writeCalendars(w, r, disk);
    writeConfigurations(w, r);

    // The same object serves one save after another. An error left by an earlier save is cleared
    // first, so that the test below speaks for this one.
    prefs->error = false;
    prefs->errorMessage.clear();
    prefs->Save();
    if (prefs->error) {
        if (failure)
            *failure = prefs->errorMessage;
        return false;
    }
    // Reached after a successful write and not before: when a save fails, the flags stay set and
    // the recorded dates still win over the file's at the next attempt. Rows count from 1, so slot
    // 0 is skipped.
    for (qsizetype row = 1; row < w.moddateRecorded.size(); ++row)
        w.moddateRecorded[row] = false;
    return true;
}

QString FailureReason(const QString& failure)
{
    // The store's texts end with ": " and the system's reason, which holds no ": " itself.
    const qsizetype colon = failure.lastIndexOf(QLatin1String(": "));
    // The last separator is used because a path may contain ": " too: "Could not save file /a:
    // b/c: No space left on device" gives "No space left on device". The 2 skips the colon and the
    // space; a text without a separator comes back whole.
    return colon < 0 ? failure : failure.mid(colon + 2);
}

} // namespace orrimo
