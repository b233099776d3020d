// Start-up of the main window on a table of preferences files: the model, the selectors, the grid rows, the
// message line, and the file written when the window closes.
#include "startup_fixture.h"

#include "app/startup/config_model.h"
#include "app/startup/prefs_load.h"
#include "platform/binaryplist/binary_plist.h"
#include "platform/gui/style_grid.h"
#include "support/binary_plist_builder.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace startuptest;
using orrimo::Window1;

namespace {

// Carries a preferences file through one life of the main window: written into a temporary home,
// loaded at start-up, checked in the model and controls, saved on close, then read back and
// checked. The rows of kCases share one test body; damaged, foreign and binary files take the same
// path with checks of their own. The file must be on disk before the window starts, and the
// temporary home must outlive the window. SeamWindow records start-up calls instead, and
// orrimo::Globals, which outlives a window, is reset by hand before it.
struct StartupCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Fill fill;                                        // null: no preferences file at all
    // Runs while the window is still open, so it may also edit controls; what it changes is then
    // part of the file that checkSaved sees.
    std::function<void(Window1&)> checkWindow;        // after start-up
    std::function<void(plistDict& saved)> checkSaved; // the file written on close
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartupCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const StartupCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class Startup : public ::testing::TestWithParam<StartupCase>
{
protected:
    // A member rather than a local: it exists before the test body runs and goes only after the
    // window, a local of that body, has been destroyed. Each row gets a new fixture and so a new
    // home.
    testsupport::TempHome home;
};

TEST_P(Startup, LoadsModelAndSavesOnClose)
{
    const StartupCase& c = GetParam();
    if (c.fill)
        writePrefs(c.fill);
    StartedWindow w;
    EXPECT_TRUE(orrimo::ModelConsistent(*w));
    EXPECT_FALSE(w->initialisation);
    // The other three configuration selectors are compared with PupM_PHP here, which is why the
    // rows of the table check the content of PupM_PHP alone.
    EXPECT_EQ(selectorRows(*w, QStringLiteral("PupM_Upload")), selectorRows(*w, QStringLiteral("PupM_PHP")));
    EXPECT_EQ(selectorRows(*w, QStringLiteral("PupM_remove")), selectorRows(*w, QStringLiteral("PupM_PHP")));
    EXPECT_EQ(selectorRows(*w, QStringLiteral("PuPM_setup")), selectorRows(*w, QStringLiteral("PupM_PHP")));
    // An empty combo box has index -1, so 0 also shows that every selector holds at least one
    // configuration, even without a file.
    for (const QString& s : orrimo::kConfigSelectors)
        EXPECT_EQ(w->control<QComboBox>(s)->currentIndex(), 0) << qPrintable(s);
    c.checkWindow(*w);

    std::unique_ptr<plist> saved = w.closeAndRead();
    // Stops here on a file that cannot be read back, since the checks below all go through its
    // root.
    ASSERT_FALSE(saved->error) << qPrintable(saved->errorMessage);
    // The file holds passwords as plain strings, so only its owner may read or write it.
    EXPECT_EQ(unixMode(prefsPath()), 0600);
    plistDict& r = *saved->root;
    EXPECT_EQ(r.GetString(QStringLiteral("Version")), QStringLiteral("2.0.0"));
    // These four keys must be gone from any saved file; LegacySmtpKeysWithTextPort stores all of
    // them to begin with. SMTP_From is not one of them.
    for (const char* legacy : {"SMTP_Server", "SMTP_Login", "SMTP_Password", "SMTP_Port"})
        EXPECT_FALSE(r.Exists(QString::fromLatin1(legacy))) << legacy;
    c.checkSaved(r);
}

// Items in the file are keyed from "1", while the window's lists count from 0: configuration 2 is
// key "2" in the file and at(1) in w.Timeout. The SMTP rules in Globals are looked up from 1, as
// in the file. The fallback -9 is a value no row expects, so a missing key fails the check instead
// of passing as a default.
static const StartupCase kCases[] = {
    {"NoFile", nullptr,
     [](Window1& w) {
         EXPECT_FALSE(w.control<QCheckBox>(QStringLiteral("CBLogFile"))->isChecked());
         EXPECT_TRUE(w.control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->isChecked());
         EXPECT_EQ(fieldText(w, "EF_UploadTime"), QStringLiteral("30"));
         EXPECT_EQ(fieldText(w, "EmailSMTP"), QString());
         EXPECT_EQ(fieldText(w, "EmailPort"), QStringLiteral("25"));
         // Without a file there is still one SMTP rule, with port 25 and no server, and it is
         // saved as such on close.
         EXPECT_EQ(orrimo::Globals::nbconfigSMTP, 1);
         EXPECT_EQ(orrimo::Globals::portSMTP.value(1), 25);
         EXPECT_EQ(selectorRows(w, QStringLiteral("PupM_PHP")), QStringList{QStringLiteral("Default")});
         EXPECT_EQ(fieldText(w, "iPHPTimeout"), QStringLiteral("30"));
         EXPECT_EQ(w.message_email.at(0), orrimo::kDefaultEmailMessage);
         EXPECT_EQ(w.failedorok, QStringList{QString()});
         // The only configuration cannot be deleted; TwoConfigurations expects the same button
         // enabled.
         EXPECT_FALSE(w.control<QPushButton>(QStringLiteral("DeleteConfig"))->isEnabled());
         EXPECT_EQ(w.control<gui::StyleGrid>(QStringLiteral("local_ics"))->Rows(), 0);
         EXPECT_EQ(orrimo::Globals::datenode, -1);
     },
     [](plistDict& r) {
         EXPECT_EQ(r.GetInteger(QStringLiteral("configSMTP"), -9), 1);
         EXPECT_EQ(r.child(QStringLiteral("portSMTP"))->GetInteger(QStringLiteral("1"), -9), 25);
         EXPECT_EQ(r.GetInteger(QStringLiteral("CalendarsNumber"), -9), 0);
         // With no calendars the count is written as 0 and the list key is left out altogether,
         // not written as an empty list.
         EXPECT_FALSE(r.Exists(QStringLiteral("CalendarAbsPath")));
         EXPECT_EQ(r.GetInteger(QStringLiteral("ConfigNumber"), -9), 1);
         EXPECT_EQ(r.child(QStringLiteral("ConfigName"))->GetString(QStringLiteral("1")), QStringLiteral("Default"));
         EXPECT_EQ(r.child(QStringLiteral("Timeout"))->GetInteger(QStringLiteral("1"), -9), 30);
         EXPECT_EQ(r.GetInteger(QStringLiteral("UploadTime"), -9), 30);
         // The fallback is the opposite of the expected value, so a key that was not written fails
         // here.
         EXPECT_TRUE(r.GetBoolean(QStringLiteral("UploadAllCalendars"), false));
     }},
    {"ConfigNumberZeroUsesEntriesOne",
     [](plistDict& r) {
         // A count of 0 beside stored items is taken as one configuration: the entries under "1"
         // are read, and the saved count becomes 1.
         r.SetInteger(QStringLiteral("ConfigNumber"), 0);
         // Blanks and tabs around the name are trimmed on load, so both the selector and the saved
         // file hold "Mine".
         r.child(QStringLiteral("ConfigName"))->SetString(QStringLiteral("1"), QStringLiteral("  Mine\t"));
         // This text comes through as stored. In CountsAboveTheStoredItemsReadTheStoredItems the
         // same marker is expected to turn into %configURL%.
         r.child(QStringLiteral("Email_Message"))->SetString(QStringLiteral("1"), QStringLiteral("See %URLadress%"));
         r.child(QStringLiteral("ServerName"))->SetString(QStringLiteral("1"), QStringLiteral("ftp.example.org"));
     },
     [](Window1& w) {
         EXPECT_EQ(selectorRows(w, QStringLiteral("PupM_PHP")), QStringList{QStringLiteral("Mine")});
         EXPECT_EQ(w.message_email.at(0), QStringLiteral("See %URLadress%"));
         EXPECT_EQ(fieldText(w, "iPHPServer"), QStringLiteral("ftp.example.org"));
     },
     [](plistDict& r) {
         EXPECT_EQ(r.GetInteger(QStringLiteral("ConfigNumber"), -9), 1);
         EXPECT_EQ(r.child(QStringLiteral("ConfigName"))->GetString(QStringLiteral("1")), QStringLiteral("Mine"));
     }},
    {"TwoConfigurations",
     [](plistDict& r) {
         r.SetInteger(QStringLiteral("ConfigNumber"), 2);
         putList(r, QStringLiteral("ConfigName"), {QStringLiteral("Home"), QStringLiteral("Work")});
         putList(r, QStringLiteral("ServerName"), {QStringLiteral("a.example"), QStringLiteral("b.example")});
         putList(r, QStringLiteral("Path"), {QStringLiteral("/www"), QStringLiteral("/pub")});
         // Timeout is stored for configuration 1 only; configuration 2 must get the default of 30,
         // so the window ends up with 12 and 30.
         r.child(QStringLiteral("Timeout"))->SetInteger(QStringLiteral("1"), 12);
         r.child(QStringLiteral("Encoding"))->SetInteger(QStringLiteral("1"), 2);
         r.child(QStringLiteral("PassiveMode"))->SetBoolean(QStringLiteral("1"), true);
         // The addresses of one configuration share a string, separated by a carriage return. XML
         // reading turns a bare carriage return into a line feed, so this value shows whether a
         // load and a save keep the separator.
         r.child(QStringLiteral("SetUpGoogle"))->SetString(QStringLiteral("2"), QStringLiteral("http://a\rhttp://b"));
     },
     [](Window1& w) {
         EXPECT_EQ(selectorRows(w, QStringLiteral("PupM_PHP")),
                   (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
         EXPECT_TRUE(w.control<QPushButton>(QStringLiteral("DeleteConfig"))->isEnabled());
         EXPECT_EQ(fieldText(w, "iPHPServer"), QStringLiteral("a.example"));
         EXPECT_EQ(fieldText(w, "iPHPPath"), QStringLiteral("/www"));
         // The current path follows the first configuration here. In local mode with an unresolved
         // folder the two differ, see StartupLocalMode.
         EXPECT_EQ(w.pathencours, QStringLiteral("/www"));
         EXPECT_EQ(fieldText(w, "iPHPTimeout"), QStringLiteral("12"));
         EXPECT_EQ(w.control<QComboBox>(QStringLiteral("iPHPEncoding"))->currentIndex(), 2);
         EXPECT_TRUE(w.control<QCheckBox>(QStringLiteral("iPHPPassive"))->isChecked());
         EXPECT_EQ(w.SetUpGoogle.at(1), QStringLiteral("http://a\rhttp://b"));
         EXPECT_EQ(w.Timeout.at(1), 30);
     },
     [](plistDict& r) {
         EXPECT_EQ(r.GetInteger(QStringLiteral("ConfigNumber"), -9), 2);
         EXPECT_EQ(r.child(QStringLiteral("ServerName"))->GetString(QStringLiteral("2")), QStringLiteral("b.example"));
         EXPECT_EQ(r.child(QStringLiteral("SetUpGoogle"))->GetString(QStringLiteral("2")),
                   QStringLiteral("http://a\rhttp://b"));
         // Two configurations must leave exactly the keys "1" and "2", with nothing past the
         // count.
         EXPECT_FALSE(r.child(QStringLiteral("ServerName"))->Exists(QStringLiteral("3")));
     }},
    {"CountsAboveTheStoredItemsReadTheStoredItems",
     [](plistDict& r) {
         // The count promises three configurations but two names are stored, so two are loaded and
         // 2 is saved. Believing the count would add an empty third entry.
         r.SetInteger(QStringLiteral("ConfigNumber"), 3);
         putList(r, QStringLiteral("ConfigName"), {QStringLiteral("A"), QStringLiteral("B")});
         // The marker stands twice, to show that every occurrence is replaced and not just the
         // first.
         putList(r, QStringLiteral("Email_Message"), {QStringLiteral("%URLadress% and %URLadress%")});
         // The calendar has to exist on disk, since calendars whose file is missing are dropped at
         // start-up. The returned folder goes into CalendarAbsPath and the bare file name into
         // CalendarFile.
         const QString folder = makeCalendar(QDir::homePath() + QStringLiteral("/cals"), QStringLiteral("A.ics"));
         r.SetInteger(QStringLiteral("CalendarsNumber"), 9000);
         putList(r, QStringLiteral("CalendarAbsPath"), {folder});
         putList(r, QStringLiteral("CalendarFile"), {QStringLiteral("A.ics")});
         // 10000 is still accepted and cut down to the two stored servers, whereas two billion
         // under this key makes the whole file count as damaged, see StartupDamagedFile.
         r.SetInteger(QStringLiteral("configSMTP"), 10000);
         putList(r, QStringLiteral("serverSMTP"), {QStringLiteral("one"), QStringLiteral("two")});
     },
     [](Window1& w) {
         EXPECT_EQ(selectorRows(w, QStringLiteral("PupM_PHP")),
                   (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
         EXPECT_EQ(w.message_email.at(0), QStringLiteral("%configURL% and %configURL%"));
         // No timeout is stored in this file; the list is still filled to one entry per
         // configuration, so indexing it by configuration stays in range.
         EXPECT_EQ(w.Timeout.size(), 2);
         EXPECT_EQ(w.control<gui::StyleGrid>(QStringLiteral("local_ics"))->Rows(), 1);
         EXPECT_EQ(orrimo::Globals::nbconfigSMTP, 2);
         EXPECT_EQ(orrimo::Globals::serverSMTP.value(2), QStringLiteral("two"));
     },
     [](plistDict& r) {
         EXPECT_EQ(r.GetInteger(QStringLiteral("ConfigNumber"), -9), 2);
         EXPECT_EQ(r.child(QStringLiteral("Email_Message"))->GetString(QStringLiteral("1")),
                   QStringLiteral("%configURL% and %configURL%"));
         EXPECT_EQ(r.GetInteger(QStringLiteral("CalendarsNumber"), -9), 1);
         EXPECT_EQ(r.GetInteger(QStringLiteral("configSMTP"), -9), 2);
         EXPECT_EQ(r.child(QStringLiteral("serverSMTP"))->GetString(QStringLiteral("2")), QStringLiteral("two"));
     }},
    {"LegacySmtpKeysWithTextPort",
     [](plistDict& r) {
         // The single server of the older keys has to become SMTP rule 1, trimmed of the blanks
         // around it, with its login and password alongside.
         r.SetString(QStringLiteral("SMTP_Server"), QStringLiteral(" smtp.example.org "));
         r.SetString(QStringLiteral("SMTP_Login"), QStringLiteral("me"));
         r.SetString(QStringLiteral("SMTP_Password"), QStringLiteral("secret"));
         r.SetString(QStringLiteral("SMTP_Port"), QStringLiteral("abc"));
         r.SetString(QStringLiteral("SMTP_From"), QStringLiteral("me@example.org"));
     },
     [](Window1& w) {
         EXPECT_EQ(fieldText(w, "EmailSMTP"), QStringLiteral("smtp.example.org"));
         // The field keeps the text as it was stored, while the rule holds a number: "abc" is no
         // number, so the port of rule 1 is 0 and not the default 25.
         EXPECT_EQ(fieldText(w, "EmailPort"), QStringLiteral("abc"));
         EXPECT_EQ(fieldText(w, "EmailFrom"), QStringLiteral("me@example.org"));
         EXPECT_EQ(orrimo::Globals::nbconfigSMTP, 1);
         EXPECT_EQ(orrimo::Globals::serverSMTP.value(1), QStringLiteral("smtp.example.org"));
         EXPECT_EQ(orrimo::Globals::PasswordSMTP.value(1), QStringLiteral("secret"));
         EXPECT_EQ(orrimo::Globals::portSMTP.value(1), 0);
         EXPECT_EQ(orrimo::Globals::IP1.value(1), QString());
     },
     [](plistDict& r) {
         EXPECT_EQ(r.GetInteger(QStringLiteral("configSMTP"), -9), 1);
         EXPECT_EQ(r.child(QStringLiteral("serverSMTP"))->GetString(QStringLiteral("1")),
                   QStringLiteral("smtp.example.org"));
         EXPECT_EQ(r.child(QStringLiteral("passwordSMTP"))->GetString(QStringLiteral("1")), QStringLiteral("secret"));
         // The saved port is a real 0 of integer type; a key left out would give -9.
         EXPECT_EQ(r.child(QStringLiteral("portSMTP"))->GetInteger(QStringLiteral("1"), -9), 0);
     }},
    {"RulesAboveCountAreDropped",
     [](plistDict& r) {
         // The opposite of a count that is too high: three servers are stored but the count says
         // two, and here the count wins.
         r.SetInteger(QStringLiteral("configSMTP"), 2);
         putList(r, QStringLiteral("serverSMTP"),
                 {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
         putList(r, QStringLiteral("passwordSMTP"), {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")});
     },
     [](Window1& w) {
         EXPECT_EQ(orrimo::Globals::nbconfigSMTP, 2);
         EXPECT_EQ(orrimo::Globals::serverSMTP.value(2), QStringLiteral("two"));
         // No portSMTP list is stored, so each rule read gets port 25.
         EXPECT_EQ(orrimo::Globals::portSMTP.value(2), 25);
         // Stored rules do not fill this field; in LegacySmtpKeysWithTextPort the older keys do.
         EXPECT_EQ(fieldText(w, "EmailSMTP"), QString());
     },
     [](plistDict& r) {
         EXPECT_EQ(r.GetInteger(QStringLiteral("configSMTP"), -9), 2);
         EXPECT_TRUE(r.child(QStringLiteral("passwordSMTP"))->Exists(QStringLiteral("2")));
         // A password left under "3" would stay in the file with no rule to show or delete it.
         EXPECT_FALSE(r.child(QStringLiteral("passwordSMTP"))->Exists(QStringLiteral("3")));
         EXPECT_FALSE(r.child(QStringLiteral("serverSMTP"))->Exists(QStringLiteral("3")));
     }},
    {"PublishMarksOfMissingCalendarDropped",
     [](plistDict& r) {
         const QString home = QDir::homePath();
         // Only A.ics and C.ics are created. B.ics is listed in the file but missing on disk, so
         // everything stored at position 2 has to go and C moves up from 3 to 2.
         const QString a = makeCalendar(home + QStringLiteral("/cals"), QStringLiteral("A.ics"));
         makeCalendar(home + QStringLiteral("/cals"), QStringLiteral("C.ics"));
         r.SetInteger(QStringLiteral("CalendarsNumber"), 3);
         putList(r, QStringLiteral("CalendarAbsPath"), {a, a, a});
         putList(r, QStringLiteral("CalendarFile"),
                 {QStringLiteral("A.ics"), QStringLiteral("B.ics"), QStringLiteral("C.ics")});
         // A slash cannot be part of a file name, so the new name "A/x" is loaded as "A-x".
         putList(r, QStringLiteral("CalendarRename"),
                 {QStringLiteral("A/x"), QStringLiteral("B"), QStringLiteral("C")});
         // 4294967296 is 2 to the power 32, one more than an unsigned 32-bit integer holds, so a
         // date passed through such a type would come back as 0.
         putList(r, QStringLiteral("CalendarDate"),
                 {QStringLiteral("4294967296"), QStringLiteral("7"), QStringLiteral("1700000000")});
         r.SetInteger(QStringLiteral("ConfigNumber"), 2);
         // One string per configuration, with one letter per calendar. Dropping the second
         // calendar removes the second letter: "TFT" becomes "TT". The second string has no letter
         // at that position and stays "T".
         putList(r, QStringLiteral("ToBePublish"), {QStringLiteral("TFT"), QStringLiteral("T")});
     },
     [](Window1& w) {
         auto* grid = w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
         // Cells are read next, so a wrong row count ends this check. The assertion leaves only
         // this lambda; the test goes on to the close and the saved file.
         ASSERT_EQ(grid->Rows(), 2);
         // The column comes first and rows count from 1: (2, 1) is the file name of the first
         // calendar and (3, 1) its new name.
         EXPECT_EQ(grid->CellText(2, 1), QStringLiteral("A.ics"));
         EXPECT_EQ(grid->CellText(3, 1), QStringLiteral("A-x"));
         EXPECT_EQ(grid->CellText(2, 2), QStringLiteral("C.ics"));
         // Entry 0 is a filler, so the date of calendar n stands at index n. The 7 of the missing
         // B.ics is gone, which keeps the date of C beside C.
         EXPECT_EQ(w.moddate, (QList<double>{0, 4294967296.0, 1700000000.0}));
         EXPECT_EQ(w.ToBePublish, (QStringList{QStringLiteral("TT"), QStringLiteral("T")}));
     },
     [](plistDict& r) {
         EXPECT_EQ(r.GetInteger(QStringLiteral("CalendarsNumber"), -9), 2);
         EXPECT_EQ(r.child(QStringLiteral("CalendarFile"))->GetString(QStringLiteral("2")), QStringLiteral("C.ics"));
         // The date stays text in the file even though the window holds it as a double.
         EXPECT_EQ(r.child(QStringLiteral("CalendarDate"))->GetType(QStringLiteral("1")), QStringLiteral("string"));
         EXPECT_EQ(r.child(QStringLiteral("CalendarDate"))->GetString(QStringLiteral("1")),
                   QStringLiteral("4294967296"));
         EXPECT_FALSE(r.child(QStringLiteral("CalendarFile"))->Exists(QStringLiteral("3")));
         EXPECT_EQ(r.child(QStringLiteral("ToBePublish"))->GetString(QStringLiteral("1")), QStringLiteral("TT"));
     }},
    {"KeysOfAnotherTypeAreReplaced",
     [](plistDict& r) {
         // Numbers stored as text are still read, here as 45 and below as a timeout of 50, but the
         // text "true" does not count as a boolean and leaves the box unchecked.
         r.SetString(QStringLiteral("UploadTime"), QStringLiteral("45"));
         r.SetString(QStringLiteral("UseLogFile"), QStringLiteral("true"));
         r.SetString(QStringLiteral("ConfigNumber"), QStringLiteral("1"));
         r.child(QStringLiteral("Timeout"))->SetString(QStringLiteral("1"), QStringLiteral("50"));
         // A string stands where a list belongs; start-up has to ignore it, and the save with no
         // calendars has to remove it.
         r.SetString(QStringLiteral("CalendarDate"), QStringLiteral("not a list"));
     },
     [](Window1& w) {
         EXPECT_EQ(fieldText(w, "EF_UploadTime"), QStringLiteral("45"));
         EXPECT_FALSE(w.control<QCheckBox>(QStringLiteral("CBLogFile"))->isChecked());
         EXPECT_EQ(w.Timeout.at(0), 50);
         // Both controls are changed to values that differ from the stored ones, so the saved keys
         // must be newly written and not merely carried over.
         w.control<QLineEdit>(QStringLiteral("EF_UploadTime"))->setText(QStringLiteral("60"));
         w.control<QCheckBox>(QStringLiteral("CBLogFile"))->setChecked(true);
     },
     [](plistDict& r) {
         // The save has to replace the old entry together with its type; keeping the string type
         // would leave the file mixed for the next start.
         EXPECT_EQ(r.GetType(QStringLiteral("UploadTime")), QStringLiteral("integer"));
         EXPECT_EQ(r.GetInteger(QStringLiteral("UploadTime"), -9), 60);
         EXPECT_EQ(r.GetType(QStringLiteral("UseLogFile")), QStringLiteral("boolean"));
         EXPECT_TRUE(r.GetBoolean(QStringLiteral("UseLogFile"), false));
         EXPECT_EQ(r.GetType(QStringLiteral("ConfigNumber")), QStringLiteral("integer"));
         EXPECT_EQ(r.child(QStringLiteral("Timeout"))->GetType(QStringLiteral("1")), QStringLiteral("integer"));
         EXPECT_FALSE(r.Exists(QStringLiteral("CalendarDate")));
     }},
};

// The generator makes names such as Files/Startup.LoadsModelAndSavesOnClose/NoFile, which can be
// used to run a single row.
INSTANTIATE_TEST_SUITE_P(Files, Startup, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that exists but cannot be read is set aside untouched before anything is saved over it, and the
// message line names the copy kept: whatever kind of damage, hostile binaries and stored counts included.
struct DamagedCase
{
    const char* name;
    // A function and not ready bytes: fileStoring works at the preferences path, so it may run
    // only inside the test body, once the temporary home is in place.
    std::function<QByteArray()> bytes;
};

void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartupDamagedFile : public ::testing::TestWithParam<DamagedCase>
{
protected:
    testsupport::TempHome home;
};

// The bytes of a preferences file that stores `count` under `key`.
QByteArray fileStoring(const char* key, int count)
{
    writePrefs([&](plistDict& r) {
        r.SetInteger(QString::fromLatin1(key), count);
        // The name "Home" is stored so that the selector can tell the two outcomes apart:
        // "Default" after start-up means that nothing was taken from the file.
        putList(r, QStringLiteral("ConfigName"), {QStringLiteral("Home")});
    });
    const QByteArray bytes = readBytes(prefsPath());
    // Leaves the path free again: the test writes the returned bytes there itself, as it does for
    // the other kinds of damage.
    QFile::remove(prefsPath());
    return bytes;
}

// Puts the damaged bytes in place, starts the window, and compares the copy with the same bytes
// twice: after start-up and again after the close has saved a new file.
TEST_P(StartupDamagedFile, IsSetAsideAndNotOverwritten)
{
    const QByteArray damaged = GetParam().bytes();
    writeBytes(prefsPath(), damaged);
    StartedWindow w;

    const QString folder = QFileInfo(prefsPath()).path();
    // Passing "*" for the variable part of the name turns it into a wildcard pattern, so the copy
    // is found without knowing that part.
    const QStringList aside = QDir(folder).entryList({orrimo::UnreadableFileName(QStringLiteral("*"))}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    const QString asidePath = folder + QLatin1Char('/') + aside.first();
    EXPECT_EQ(readBytes(asidePath), damaged);
    EXPECT_EQ(unixMode(asidePath), 0600);
    // The label with index 6 is the message line of the configurations tab.
    auto* line = w->control<QLabel>(QStringLiteral("StaticText1"), 6);
    const QString message = line->text();
    EXPECT_TRUE(message.contains(QStringLiteral("could not be read"))) << qPrintable(message);
    EXPECT_TRUE(message.contains(aside.first())) << qPrintable(message);
    // The whole message, the name kept included, is within the label's area once wrapped.
    const QRect needed = line->fontMetrics().boundingRect(QRect(0, 0, line->width(), 10000),
                                                          int(Qt::TextWordWrap | line->alignment()), message);
    // The rectangle measured above is 10000 high, so only the label's width limits the text and
    // the height returned is what the wrapped lines really need.
    EXPECT_LE(needed.height(), line->height()) << qPrintable(message);
    // Wrapping happens between words only, so one long word such as the name of the copy can still
    // be wider than the label.
    EXPECT_LE(needed.width(), line->width()) << qPrintable(message);
    EXPECT_EQ(selectorRows(*w, QStringLiteral("PupM_PHP")), QStringList{QStringLiteral("Default")});
    // One picture of the window is enough, so only this case saves it. The folder comes from a
    // macro that must expand to a string literal.
    if (std::string(GetParam().name) == "NotAPropertyList") {
        const QString artefacts = QStringLiteral(ORRIMO_ARTEFACT_DIR);
        ASSERT_TRUE(QDir().mkpath(artefacts));
        EXPECT_TRUE(w->grab().save(artefacts + QStringLiteral("/configs-preferences-set-aside.png")));
    }

    std::unique_ptr<plist> saved = w.closeAndRead();
    // The close has written a new, readable file at the usual path, and the next line shows that
    // this did not reach the copy.
    EXPECT_FALSE(saved->error);
    EXPECT_EQ(readBytes(asidePath), damaged);
}

// The two binary cases strain a reader that follows references blindly: recursion 100000 levels
// deep can use up the stack, and 40 levels that each refer twice to the next unfold to about 2 to
// the power 40 visits. The counts are refused by size, down to 10001 configurations.
INSTANTIATE_TEST_SUITE_P(
    Files, StartupDamagedFile,
    ::testing::Values(
        DamagedCase{"NotAPropertyList", [] { return QByteArray("this is not a property list\n\x01\x02"); }},
        DamagedCase{"BinaryNested100000Deep", [] { return testsupport::DeeplyNestedBinaryPlist(100000); }},
        DamagedCase{"BinaryArraysReferringTwice40Deep",
                    [] { return testsupport::DoublyReferringBinaryPlist(40); }},
        DamagedCase{"ConfigSmtpTwoBillion", [] { return fileStoring("configSMTP", 2000000000); }},
        DamagedCase{"CalendarsNumberTwoBillion", [] { return fileStoring("CalendarsNumber", 2000000000); }},
        DamagedCase{"ConfigNumberTwoBillion", [] { return fileStoring("ConfigNumber", 2000000000); }},
        DamagedCase{"ConfigNumber10001", [] { return fileStoring("ConfigNumber", 10001); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that other writers produce, or that hold text typed in another encoding, keep every setting.
TEST(StartupOtherWriters, FilesWrittenElsewhereKeepTheirSettings)
{
    struct Case
    {
        const char* what;
        QByteArray from, to;     // replaced in the file the store writes
        // Compared with both the field and the saved file, so a password decoded wrongly on load
        // or on save is noticed.
        QString password;        // of configuration 1, as read and as saved
    };
    // In the second case the bytes E9 and EA are Latin-1 letters and, followed by plain letters,
    // no valid UTF-8. The literal is split after \xE9 because the following c is a hexadecimal
    // digit and would be taken into the escape.
    const Case cases[] = {
        {"both closing tags on the last line", "</dict>\n</plist>\n", "</dict></plist>\n", QStringLiteral("secret")},
        {"a password stored in Latin-1", "<string>secret</string>", "<string>s\xE9" "cr\xEA" "t</string>",
         QStringLiteral("s\u00E9cr\u00EAt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each round, so no file of the first case is there for the second; declared
        // before the window, so it is destroyed after it.
        testsupport::TempHome home;
        writePrefs([](plistDict& r) {
            r.SetInteger(QStringLiteral("ConfigNumber"), 1);
            putList(r, QStringLiteral("ConfigName"), {QStringLiteral("Home")});
            putList(r, QStringLiteral("Password"), {QStringLiteral("secret")});
        });
        QByteArray bytes = readBytes(prefsPath());
        // Without this check a pattern that no longer matches would replace nothing, and the case
        // would pass on an ordinary file.
        ASSERT_TRUE(bytes.contains(c.from));
        writeBytes(prefsPath(), bytes.replace(c.from, c.to));

        StartedWindow w;
        EXPECT_EQ(selectorRows(*w, QStringLiteral("PupM_PHP")), QStringList{QStringLiteral("Home")});
        EXPECT_EQ(fieldText(*w, "iPHPpassword"), c.password);
        std::unique_ptr<plist> saved = w.closeAndRead();
        ASSERT_FALSE(saved->error) << qPrintable(saved->errorMessage);
        EXPECT_EQ(saved->root->child(QStringLiteral("Password"))->GetString(QStringLiteral("1")), c.password);
        // No copy set aside means that the file was accepted as readable, not replaced by
        // defaults.
        EXPECT_TRUE(QDir(QFileInfo(prefsPath()).path())
                        .entryList({orrimo::UnreadableFileName(QStringLiteral("*"))}, QDir::Files)
                        .isEmpty());
    }
}

// Local mode with a folder that does not resolve: the browser lists Documents, the configured path stays.
TEST(StartupLocalMode, UnresolvedFolderKeepsTheConfiguredPath)
{
    testsupport::TempHome home;
    writePrefs([](plistDict& r) {
        r.SetInteger(QStringLiteral("ConfigNumber"), 1);
        // Protocole 1 is local mode; the FTP cases further down use 0.
        r.child(QStringLiteral("Protocole"))->SetInteger(QStringLiteral("1"), 1);
        r.child(QStringLiteral("Path"))->SetString(QStringLiteral("1"), QStringLiteral("relative/folder"));
    });
    StartedWindow w;
    // Asked for only now, with the temporary home in place, so that it names the same folder the
    // window found.
    const QString documents = platform::SpecialFolder::Documents().AbsolutePath();
    EXPECT_EQ(w->Local_Folder, documents);
    EXPECT_EQ(w->pathencours, documents);
    // The fallback goes only into Local_Folder and pathencours. If it reached path or the field,
    // the save on close would overwrite the user's "relative/folder" with Documents.
    EXPECT_EQ(w->path.at(0), QStringLiteral("relative/folder"));
    EXPECT_EQ(fieldText(*w, "iPHPPath"), QStringLiteral("relative/folder"));
    std::unique_ptr<plist> saved = w.closeAndRead();
    EXPECT_EQ(saved->root->child(QStringLiteral("Path"))->GetString(QStringLiteral("1")),
              QStringLiteral("relative/folder"));
}

namespace {

// Records the calls start-up makes into the subsystems that come after it.
class SeamWindow : public orrimo::Window1
{
public:
    // These overrides do not call the base class, so nothing is listed, installed or requested;
    // the order of the entries in calls is what the test looks at.
    void browseserverpush() override { calls.append(QStringLiteral("browseserverpush")); }
    void allowInstall() override { calls.append(QStringLiteral("allowInstall")); }
    void RequestVersionPage() override { calls.append(QStringLiteral("RequestVersionPage")); }
    QStringList calls;
};

} // namespace

TEST(StartupEnd, ListsTheFirstFolderOnlyWhenItCan)
{
    // FTP lists a folder only when server, path, login and password are all filled, so one empty
    // password is enough to stop it. Local mode needs none of the four.
    const struct
    {
        const char* name;
        int protocole;
        QStringList fields; // server, path, login, password
        bool lists;
    } cases[] = {
        {"FtpAllFilled", 0, {"ftp.example.org", "/www", "me", "pw"}, true},
        {"FtpPasswordEmpty", 0, {"ftp.example.org", "/www", "me", ""}, false},
        {"LocalAllEmpty", 1, {"", "", "", ""}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome home;
        writePrefs([&](plistDict& r) {
            r.SetInteger(QStringLiteral("ConfigNumber"), 1);
            r.child(QStringLiteral("Protocole"))->SetInteger(QStringLiteral("1"), c.protocole);
            const char* keys[] = {"ServerName", "Path", "Login", "Password"};
            for (int i = 0; i < 4; ++i)
                r.child(QString::fromLatin1(keys[i]))->SetString(QStringLiteral("1"), c.fields[i]);
        });
        // The window is opened here without StartedWindow, so the values an earlier window left in
        // Globals have to be cleared first.
        resetGlobals();
        SeamWindow w;
        // Set before open, so that a quit asked for by this window does nothing to the test
        // program.
        w.setQuitFunction([] {});
        w.open();
        // Filling the path, server, login and password fields also asks for the install button (their text
        // handlers); what start-up itself does comes last: the listing when it can, the install button, the
        // version page.
        QStringList expected{QStringLiteral("allowInstall"), QStringLiteral("RequestVersionPage")};
        if (c.lists)
            expected.prepend(QStringLiteral("browseserverpush"));
        // Only the tail is compared: with 7 calls recorded and 3 expected, mid(4) gives the last
        // 3. The earlier calls depend on which fields were filled.
        EXPECT_EQ(w.calls.mid(w.calls.size() - expected.size()), expected);
        // The tail alone would miss an early or second listing, so the calls are also counted over
        // the whole list.
        EXPECT_EQ(w.calls.count(QStringLiteral("browseserverpush")), c.lists ? 1 : 0);
        EXPECT_EQ(w.calls.filter(QStringLiteral("RequestVersionPage")).size(), 1);
    }
}

// A preferences file in binary form is read, and saved back in binary form.
TEST(StartupBinaryFile, StaysBinaryAfterASave)
{
    testsupport::TempHome home;
    writePrefs([](plistDict& r) {
        r.SetInteger(QStringLiteral("ConfigNumber"), 1);
        r.child(QStringLiteral("ConfigName"))->SetString(QStringLiteral("1"), QStringLiteral("Binary"));
    });
    // The converter reads one path and writes another, so the XML file moves aside and the binary
    // one takes the usual name.
    const QString xml = prefsPath() + QStringLiteral(".xml");
    ASSERT_TRUE(QFile::rename(prefsPath(), xml));
    QString error;
    ASSERT_TRUE(platform::binaryplist::ConvertFileToBinary(xml, prefsPath(), &error)) << qPrintable(error);

    StartedWindow w;
    EXPECT_EQ(selectorRows(*w, QStringLiteral("PupM_PHP")), QStringList{QStringLiteral("Binary")});
    // Changes one setting, so the check for 15 shows that the binary file was written anew and not
    // just left as it was.
    w->control<QLineEdit>(QStringLiteral("EF_UploadTime"))->setText(QStringLiteral("15"));
    std::unique_ptr<plist> saved = w.closeAndRead();
    // Binary property lists begin with these letters; an XML one would start with its declaration.
    EXPECT_TRUE(readBytes(prefsPath()).startsWith("bplist"));
    EXPECT_EQ(unixMode(prefsPath()), 0600);
    ASSERT_FALSE(saved->error) << qPrintable(saved->errorMessage);
    EXPECT_EQ(saved->root->GetInteger(QStringLiteral("UploadTime"), -1), 15);
    EXPECT_EQ(saved->root->child(QStringLiteral("ConfigName"))->GetString(QStringLiteral("1")),
              QStringLiteral("Binary"));
}
