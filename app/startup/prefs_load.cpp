/*
 * Opens the preferences file and copies its tree into the window's model, controls and SMTP
 * globals. OpenPreferences comes first: it takes the window lock, then either sets Globals::prefs
 * or returns a refusal with that pointer null, and the loaders read through it without a test.
 * Settings of listed items sit in one dictionary per setting, keyed by position from 1, while the
 * configuration arrays count from 0. LoadCalendarList returns the positions whose files are gone,
 * and DropPublishMarks takes them out of the configurations that LoadConfigurations has built.
 */
#include "app/startup/prefs_load.h"

#include "app/publish/calendar_rows.h"
#include "app/startup/config_model.h"
#include "app/startup/globals.h"
#include "app/startup/paths.h"
#include "app/startup/window_lock.h"
#include "app/window/window1.h"
#include "common/stored_counts.h"
#include "common/text_clean.h"
#include "platform/files/file_lock.h"
#include "platform/files/user_folders.h"
#include "platform/gui/style_grid.h"
#include "plist/plist_file.h"
#include "plist/value_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace orrimo {

namespace {

// Dereferences Globals::prefs unchecked, so nothing that uses it may run after OpenPreferences has
// refused.
plistDict& root()
{
    return *Globals::prefs->root;
}

// The default goes through RemoveSC as well, not just the stored text.
QString cleanString(plistDict& node, const QString& key, const QString& defaultValue = QString())
{
    return RemoveSC(node.GetString(key, defaultValue));
}

void setText(Window1& w, const char* name, const QString& text)
{
    w.control<QLineEdit>(QString::fromLatin1(name))->setText(text);
}

QString fieldText(Window1& w, const char* name)
{
    return w.control<QLineEdit>(QString::fromLatin1(name))->text();
}

// Moves `file` aside under a name no other file has; false when it could not be renamed.
bool setAside(const platform::FolderItem& file, QString* newName)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = UnreadableFileName(stamp);
    // The first choice has no suffix and the next ones end in -2, -3 and so on. The link test also
    // counts a name held by a symbolic link, whatever its target.
    for (int i = 2; file.Parent().Child(name).Exists() || file.Parent().Child(name).IsSymlink(); ++i)
        name = UnreadableFileName(stamp) + QLatin1Char('-') + QString::number(i);
    const QString target = file.Parent().Child(name).path();
    // QFile::rename does not overwrite, so if the name gets taken after the loop this fails and
    // the original stays where it was.
    if (!QFile::rename(file.path(), target))
        return false;
    // The copy can hold the same logins and passwords as the preferences, so only the owner may
    // read or write it.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    *newName = name;
    return true;
}

// The key k is the configuration's position as text: for "2", the server is entry "2" of
// ServerName and the password entry "2" of Password. Missing entries take the defaults given here,
// which match those of a default-constructed Configuration and must be kept equal to them.
Configuration readConfiguration(const QString& k)
{
    plistDict& r = root();
    Configuration c;
    c.server = cleanString(*r.child(QStringLiteral("ServerName")), k);
    c.path = cleanString(*r.child(QStringLiteral("Path")), k);
    c.login = cleanString(*r.child(QStringLiteral("Login")), k);
    c.password = cleanString(*r.child(QStringLiteral("Password")), k);
    c.passive = r.child(QStringLiteral("PassiveMode"))->GetBoolean(k, false);
    c.encoding = r.child(QStringLiteral("Encoding"))->GetInteger(k, 0);
    c.Timeout = r.child(QStringLiteral("Timeout"))->GetInteger(k, 30);
    c.ToBePublish = cleanString(*r.child(QStringLiteral("ToBePublish")), k);
    // Not read from the file: each start begins with an empty value.
    c.failedorok = QString();
    c.httpaddress = cleanString(*r.child(QStringLiteral("http_Address")), k);
    c.EmailAdress = cleanString(*r.child(QStringLiteral("Email_Address")), k);
    c.EmailChanged = r.child(QStringLiteral("Email_Changed"))->GetBoolean(k, true);
    c.subject_email = cleanString(*r.child(QStringLiteral("Email_Subject")), k, kDefaultEmailSubject);
    c.message_email = cleanString(*r.child(QStringLiteral("Email_Message")), k, kDefaultEmailMessage);
    c.protocole = r.child(QStringLiteral("Protocole"))->GetInteger(k, 0);
    c.Admin = r.child(QStringLiteral("UseAdmin"))->GetBoolean(k, false);
    c.SetUpDayperWeek = r.child(QStringLiteral("SetUpDayperWeek"))->GetInteger(k, 5);
    c.SetUpDefaultView = r.child(QStringLiteral("SetUpDefaultView"))->GetInteger(k, 1);
    c.SetUpFirstDay = r.child(QStringLiteral("SetUpFirstDay"))->GetInteger(k, 0);
    c.SetUpFirstTime = r.child(QStringLiteral("SetUpFirstTime"))->GetInteger(k, 7);
    c.SetUpGridTime = r.child(QStringLiteral("SetUpGridTime"))->GetInteger(k, 0);
    c.SetUpLanguage = r.child(QStringLiteral("SetUpLanguage"))->GetInteger(k, 3);
    c.SetUpLastTime = r.child(QStringLiteral("SetUpLastTime"))->GetInteger(k, 20);
    // The stored key is spelled with a capital S in "CharSet", unlike the field; changing it would
    // lose the value in existing files.
    c.SetUpCharset = r.child(QStringLiteral("SetUpCharSet"))->GetInteger(k, 0);
    c.SetUpTimeZone = r.child(QStringLiteral("SetUpTimeZone"))->GetInteger(k, 0);
    c.SetUpGoogle = r.child(QStringLiteral("SetUpGoogle"))->GetString(k, QString());
    return c;
}

// Adds one row to each selector and one element to each array, which keeps ConfigCount and the
// arrays equal once it returns.
void addConfiguration(Window1& w, const QString& k, const QString& nameDefault, bool migratePlaceholder)
{
    const QString name = cleanString(*root().child(QStringLiteral("ConfigName")), k, nameDefault);
    for (const QString& selector : kConfigSelectors)
        w.control<QComboBox>(selector)->addItem(name);
    Configuration c = readConfiguration(k);
    // Stored messages may carry the placeholder %URLadress%; it becomes %configURL% in the model,
    // so the next save from the model writes the new form.
    if (migratePlaceholder)
        c.message_email.replace(QStringLiteral("%URLadress%"), QStringLiteral("%configURL%"));
    AppendConfiguration(w, c);
}

// Copies configuration 0 from the model into the controls. The arrays must not be empty, since
// at(0) asserts or reads out of range on an empty list.
void showFirstConfiguration(Window1& w)
{
    setText(w, "iPHPServer", w.server.at(0));
    setText(w, "iPHPPath", w.path.at(0));
    w.pathencours = fieldText(w, "iPHPPath");
    setText(w, "iPHPLogin", w.login.at(0));
    setText(w, "iPHPpassword", w.password.at(0));
    w.control<QCheckBox>(QStringLiteral("iPHPPassive"))->setChecked(w.passive.at(0));
    w.control<QComboBox>(QStringLiteral("iPHPEncoding"))->setCurrentIndex(w.encoding.at(0));
    setText(w, "iPHPTimeout", QString::number(w.Timeout.at(0)));
    setText(w, "InternetAdress", w.httpaddress.at(0));
    w.control<QComboBox>(QStringLiteral("Pup_Protocole"))->setCurrentIndex(w.protocole.at(0));
    w.control<QCheckBox>(QStringLiteral("CBUseAdmini"))->setChecked(w.Admin.at(0));

    // With protocol 1 the path is a local folder, so it is resolved here for the browser.
    if (w.protocole.at(0) == 1) {
        const platform::FolderItem folder = folderitemfrompath(w.path.at(0));
        if (folder.isNull()) {
            // The configured text stays in the path field and the model; only the browser shows Documents.
            w.Local_Folder = platform::SpecialFolder::Documents().AbsolutePath();
            w.pathencours = w.Local_Folder;
        } else {
            // The resolved path goes to Local_Folder alone; pathencours keeps the text of the path
            // field.
            w.Local_Folder = folder.AbsolutePath();
        }
    }
}

} // namespace

QString UnreadableFileName(const QString& stamp)
{
    return platform::SpecialFolder::PreferencesFileName + QStringLiteral(".unreadable-") + stamp;
}

PreferencesOpening OpenPreferences(QObject& window)
{
    PreferencesOpening opening;
    // Cleared first, so that an early return leaves it null; RunApplication reads a null pointer
    // as a start that must end.
    Globals::prefs.reset();
    // Before anything of the preferences is read: another window of the user keeps them for itself.
    opening.refusal = TakeWindowLock(window);
    if (!opening.refusal.isEmpty()) {
        // The already-running message stands on its own; other lock failures get the general
        // introduction in front.
        if (opening.refusal != kAlreadyRunning)
            opening.refusal = kPreferencesNotUsable + opening.refusal;
        return opening;
    }
    const platform::FolderItem file = platform::SpecialFolder::PreferencesFile();
    // Noted before the tree is built, so that a missing file counts as a first start and not as an
    // unreadable one.
    const bool existed = file.Exists();
    auto prefs = std::make_shared<plist>(file);
    // The file may be sound: it is neither set aside nor replaced, and the window ends without saving.
    if (existed && prefs->error && prefs->accessFailed) {
        opening.refusal = kPreferencesNotUsable + prefs->errorMessage;
        return opening;
    }
    // Set only after the access check, because from here on the preferences may be used and saved.
    Globals::prefs = prefs;
    if (!existed || UnreadableReason(*Globals::prefs).isEmpty())
        return opening;
    // Held until the function returns, so the rename and the building of the fresh tree happen
    // under one lock.
    platform::PreferencesLock lock(file);
    QString newName;
    // Existence is tested again under the lock, since the file may have gone since the first test.
    if (!file.Exists() || !setAside(file, &newName)) {
        opening.setAside = QStringLiteral("The preferences could not be read nor set aside; settings start from "
                                          "their defaults.");
        return opening;
    }
    // A fresh tree with the standard header: what the damaged file held stays only in the copy set aside.
    Globals::prefs = std::make_shared<plist>(file);
    opening.setAside =
        QStringLiteral("The preferences could not be read; kept as \"") + newName + QStringLiteral("\".");
    return opening;
}

void LoadUploadSettings(Window1& w)
{
    plistDict& r = root();
    w.control<QCheckBox>(QStringLiteral("CBLogFile"))->setChecked(r.GetBoolean(QStringLiteral("UseLogFile"), false));
    w.control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))
        ->setChecked(r.GetBoolean(QStringLiteral("UploadAllCalendars"), true));
    setText(w, "EF_UploadTime", QString::number(r.GetInteger(QStringLiteral("UploadTime"), 30)));
}

// Without stored rules, the single-server SMTP_ keys fill the email fields, and the fields then
// become rule 1. So there is at least one rule after loading in that case, with empty address
// parts. With stored rules, the arrays are filled straight from the file and EmailFrom is the one
// field set here.
void LoadSmtpRules(Window1& w)
{
    plistDict& r = root();
    const int n = PresentCount(r, QStringLiteral("configSMTP"), kSmtpRuleLists);
    Globals::nbconfigSMTP = n;
    if (n == 0) {
        setText(w, "EmailSMTP", cleanString(r, QStringLiteral("SMTP_Server")));
        setText(w, "EmailLogin", cleanString(r, QStringLiteral("SMTP_Login")));
        setText(w, "EmailPassword", cleanString(r, QStringLiteral("SMTP_Password")));
        setText(w, "EmailFrom", cleanString(r, QStringLiteral("SMTP_From")));
        setText(w, "EmailPort", cleanString(r, QStringLiteral("SMTP_Port"), QStringLiteral("25")));
        Globals::nbconfigSMTP = 1;
        // The arrays must have element 1 before the assignments below; ResizeSmtpRules(1) gives
        // them elements 0 and 1.
        Globals::ResizeSmtpRules(1);
        Globals::IP1[1] = Globals::IP2[1] = Globals::IP3[1] = Globals::IP4[1] = QString();
        Globals::serverSMTP[1] = fieldText(w, "EmailSMTP");
        Globals::loginSMTP[1] = fieldText(w, "EmailLogin");
        Globals::PasswordSMTP[1] = fieldText(w, "EmailPassword");
        // The port field holds text, so it is turned into a number and then an integer; with no
        // stored port the field reads "25".
        Globals::portSMTP[1] = plisttext::ToInteger(plisttext::NumberOf(fieldText(w, "EmailPort")));
        return;
    }
    Globals::ResizeSmtpRules(n);
    setText(w, "EmailFrom", cleanString(r, QStringLiteral("SMTP_From")));
    for (int rule = 1; rule <= n; ++rule) {
        const QString k = QString::number(rule);
        Globals::IP1[rule] = cleanString(*r.child(QStringLiteral("IP1")), k);
        Globals::IP2[rule] = cleanString(*r.child(QStringLiteral("IP2")), k);
        Globals::IP3[rule] = cleanString(*r.child(QStringLiteral("IP3")), k);
        Globals::IP4[rule] = cleanString(*r.child(QStringLiteral("IP4")), k);
        Globals::serverSMTP[rule] = cleanString(*r.child(QStringLiteral("serverSMTP")), k);
        Globals::loginSMTP[rule] = cleanString(*r.child(QStringLiteral("loginSMTP")), k);
        Globals::PasswordSMTP[rule] = cleanString(*r.child(QStringLiteral("passwordSMTP")), k);
        Globals::portSMTP[rule] = r.child(QStringLiteral("portSMTP"))->GetInteger(k, 25);
    }
}

QList<int> LoadCalendarList(Window1& w)
{
    plistDict& r = root();
    const int n = PresentCount(r, QStringLiteral("CalendarsNumber"), kCalendarLists);
    QList<int> dropped;
    // An empty stored list leaves the rows already in the grid alone.
    if (n <= 0)
        return dropped;
    auto* grid = w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
    // Removed from the last row up, so no remaining row changes its number during the loop.
    while (grid->Rows() > 0)
        RemoveCalendarRow(w, grid->Rows());
    for (int i = 1; i <= n; ++i) {
        const QString k = QString::number(i);
        const QString folder = cleanString(*r.child(QStringLiteral("CalendarAbsPath")), k);
        const QString file = cleanString(*r.child(QStringLiteral("CalendarFile")), k);
        QString uploadName = cleanString(*r.child(QStringLiteral("CalendarRename")), k);
        // Folder and file are joined as they stand, so the stored folder has to end with its own
        // separator.
        const platform::FolderItem item = folderitemfrompath(folder + file);
        if (item.isNull() || !item.Exists()) {
            // Records the stored position, not a grid row: if entry 2 of 4 is missing, entries 1,
            // 3 and 4 become rows 1, 2 and 3 and the result is {2}.
            dropped.append(i);
            continue;
        }
        // A slash would act as a path separator in the upload name, so "Work/Home" becomes
        // "Work-Home".
        AppendCalendarRow(w, item.Parent().AbsolutePath(), item.Name(),
                          uploadName.replace(QLatin1Char('/'), QLatin1Char('-')));
        // Relies on AppendCalendarRow having just added this row's element at the end of moddate.
        w.moddate.last() = r.child(QStringLiteral("CalendarDate"))->GetDouble(k, 0);
    }
    return dropped;
}

void LoadConfigurations(Window1& w)
{
    int n = PresentCount(root(), QStringLiteral("ConfigNumber"), kConfigurationLists);
    // Only the selectors are emptied. The arrays are appended to, so they must be empty on entry
    // or they will no longer match the selector rows.
    for (const QString& selector : kConfigSelectors)
        w.control<QComboBox>(selector)->clear();
    if (n > 0) {
        for (int c = 1; c <= n; ++c)
            addConfiguration(w, QString::number(c), QString(), true);
    } else {
        n = 1;
        // Entries stored under "1" are still read, and the name "Default" applies only when
        // ConfigName has none.
        addConfiguration(w, QStringLiteral("1"), QStringLiteral("Default"), false);
    }
    for (const QString& selector : kConfigSelectors)
        w.control<QComboBox>(selector)->setCurrentIndex(0);
    showFirstConfiguration(w);
    // Stays set until the selectors and fields are filled, so handlers that test it can tell these
    // changes from the user's.
    w.initialisation = false;
    // Deleting is enabled only from two configurations up, as other code reads element 0
    // unconditionally.
    if (n > 1)
        w.control<QPushButton>(QStringLiteral("DeleteConfig"))->setEnabled(true);
}

void DropPublishMarks(Window1& w, const QList<int>& droppedPositions)
{
    QList<int> positions = droppedPositions;
    // Highest position first, because removing a mark moves the later ones down: for 2 and 4,
    // taking out 2 first would leave the fourth mark at position 3.
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    for (int p : positions)
        for (QString& marks : w.ToBePublish)
            marks = RemoveMarkAt(marks, p);
}

} // namespace orrimo
