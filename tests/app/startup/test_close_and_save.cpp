// Closing the window stores the fields of the tab shown into the configuration that tab shows, then writes the
// whole file; upload dates that the daemon wrote meanwhile survive the save.
#include "startup_fixture.h"

#include "app/publish/calendar_rows.h"
#include "app/startup/config_model.h"
#include "app/startup/prefs_save.h"
#include "app/window/cstyle_direct_editing.h"
#include "platform/gui/list_box.h"
#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

using namespace startuptest;
using orrimo::Window1;

namespace {

// Starts the main window on a prepared preferences file, changes its fields or its calendar rows,
// saves by closing the window or by calling SavePrefs, and checks the file as read back. The table
// of CloseCase entries drives one parameterized test, in which each entry edits one tab and checks
// what reached configuration 2. The window counts configurations from 0 and the file from 1, so
// index 1 in a previous_ member goes with key "2" in the file. The later tests cover upload dates
// merged from disk, an edit still open at closing, and a save that must fail without touching the
// file.
void twoConfigurations(plistDict& r)
{
    r.SetInteger(QStringLiteral("ConfigNumber"), 2);
    putList(r, QStringLiteral("ConfigName"), {QStringLiteral("First"), QStringLiteral("Second")});
    putList(r, QStringLiteral("ToBePublish"), {QStringLiteral("FF"), QStringLiteral("TT")});
    putList(r, QStringLiteral("SetUpGoogle"), {QStringLiteral("keep"), QStringLiteral("old")});
}

void setText(Window1& w, const char* name, const QString& text)
{
    w.control<QLineEdit>(QString::fromLatin1(name))->setText(text);
}

// An absent key comes back as "<missing>", which keeps it apart from a stored empty string. A
// check against QString() therefore demands that the key is there and holds nothing.
QString entry(plistDict& r, const char* key, const char* k)
{
    return r.child(QString::fromLatin1(key))->GetValue(QString::fromLatin1(k), QStringLiteral("<missing>"));
}

// One row of the table: `edit` runs on the opened window before it closes, `check` on the root of
// the file that the close wrote.
struct CloseCase
{
    const char* name;
    int panel; // the tab shown
    std::function<void(Window1&)> edit;
    std::function<void(plistDict&)> check;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << c.name;
}

void editConfigsTab(Window1& w, const QString& timeout)
{
    // The close stores the fields into the configuration this index names. Without it the edits
    // would not land under key "2", since the selector popup is not moved here.
    w.previous_Pup_IPHP = 1;
    setText(w, "iPHPServer", QStringLiteral("ftp.example.org"));
    setText(w, "iPHPPath", QStringLiteral("/www/cal"));
    setText(w, "iPHPLogin", QStringLiteral("me"));
    setText(w, "iPHPpassword", QStringLiteral("pw"));
    setText(w, "iPHPTimeout", timeout);
    setText(w, "InternetAdress", QStringLiteral("http://example.org/cal"));
    w.control<QCheckBox>(QStringLiteral("iPHPPassive"))->setChecked(true);
    w.control<QCheckBox>(QStringLiteral("CBUseAdmini"))->setChecked(true);
    w.control<QComboBox>(QStringLiteral("iPHPEncoding"))->setCurrentIndex(2);
    w.control<QComboBox>(QStringLiteral("Pup_Protocole"))->setCurrentIndex(1);
}

// Builds one calendar per mark, keeping three things in step: the file on disk, the row in the
// model and the row in the publish grid. Marks {true, false, true} give c0, c1 and c2, stored as
// "TFT".
void fillPublishGrid(Window1& w, const QList<bool>& marks)
{
    const QString folder = QDir::homePath() + QStringLiteral("/cals/");
    auto* grid = w.control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
    for (int i = 0; i < marks.size(); ++i) {
        const QString name = QStringLiteral("c%1").arg(i);
        makeCalendar(folder, name + QStringLiteral(".ics"));
        // Adding the row through this call also gives it an upload time; a save throws when a
        // calendar row has none.
        orrimo::AppendCalendarRow(w, folder, name + QStringLiteral(".ics"), name);
        grid->AddRow({name});
        // Grid rows count from 1, so right after AddRow the row count is the number of the new
        // row. The column comes first: the mark sits in column 2.
        grid->setCellChecked(2, grid->Rows(), marks[i]);
    }
}

void fillGoogleList(Window1& w, const QStringList& addresses)
{
    auto* list = w.control<gui::ListBox>(QStringLiteral("LB_Google"));
    list->DeleteAllRows();
    for (const QString& a : addresses)
        list->AddRow(a);
    // The entry row stays last, as the window shows it. It is a prompt and not an address, so a
    // save must leave it out.
    list->AddRow(QStringLiteral("Enter a remote ical file adress"));
}

const CloseCase kCloseCases[] = {
    {"ConfigsTab", 0, [](Window1& w) { editConfigsTab(w, QStringLiteral("12.7 s")); },
     [](plistDict& r) {
         EXPECT_EQ(entry(r, "ServerName", "2"), QStringLiteral("ftp.example.org"));
         EXPECT_EQ(entry(r, "Path", "2"), QStringLiteral("/www/cal"));
         EXPECT_EQ(entry(r, "Login", "2"), QStringLiteral("me"));
         EXPECT_EQ(entry(r, "Password", "2"), QStringLiteral("pw"));
         // Only the leading whole number of the field counts: "12.7 s" is stored as 12, and "soon"
         // in the next case, having no number, as 0.
         EXPECT_EQ(entry(r, "Timeout", "2"), QStringLiteral("12"));
         EXPECT_EQ(entry(r, "http_Address", "2"), QStringLiteral("http://example.org/cal"));
         EXPECT_EQ(entry(r, "PassiveMode", "2"), QStringLiteral("true"));
         EXPECT_EQ(entry(r, "UseAdmin", "2"), QStringLiteral("true"));
         EXPECT_EQ(entry(r, "Encoding", "2"), QStringLiteral("2"));
         EXPECT_EQ(entry(r, "Protocole", "2"), QStringLiteral("1"));
         EXPECT_EQ(entry(r, "ServerName", "1"), QString());
         // The starting file has no Timeout at all, so 30 is the default given to configuration 1,
         // and the edit of configuration 2 has not leaked into it.
         EXPECT_EQ(entry(r, "Timeout", "1"), QStringLiteral("30"));
     }},
    {"ConfigsTabTimeoutNotANumber", 0, [](Window1& w) { editConfigsTab(w, QStringLiteral("soon")); },
     [](plistDict& r) { EXPECT_EQ(entry(r, "Timeout", "2"), QStringLiteral("0")); }},
    {"UploadTab", 3,
     [](Window1& w) {
         w.previous_Pup_upload = 1;
         fillPublishGrid(w, {true, false, true});
         setText(w, "EmailName", QStringLiteral("a@example.org, b@example.org"));
         setText(w, "Subject", QStringLiteral("Changed"));
         w.control<QPlainTextEdit>(QStringLiteral("Message"))->setPlainText(QStringLiteral("Look %configURL%"));
         w.control<QCheckBox>(QStringLiteral("CB_Changed"))->setChecked(false);
     },
     [](plistDict& r) {
         EXPECT_EQ(entry(r, "ToBePublish", "2"), QStringLiteral("TFT"));
         // Configuration 1 keeps its two marks although three calendars are now listed; only the
         // configuration shown takes its marks from the grid.
         EXPECT_EQ(entry(r, "ToBePublish", "1"), QStringLiteral("FF"));
         EXPECT_EQ(entry(r, "Email_Address", "2"), QStringLiteral("a@example.org, b@example.org"));
         EXPECT_EQ(entry(r, "Email_Subject", "2"), QStringLiteral("Changed"));
         EXPECT_EQ(entry(r, "Email_Message", "2"), QStringLiteral("Look %configURL%"));
         EXPECT_EQ(entry(r, "Email_Changed", "2"), QStringLiteral("false"));
         EXPECT_EQ(entry(r, "Email_Changed", "1"), QStringLiteral("true"));
         // The calendar rows are saved along with the tab's fields, so the three rows added by
         // fillPublishGrid are counted here.
         EXPECT_EQ(r.GetInteger(QStringLiteral("CalendarsNumber"), -1), 3);
     }},
    {"UploadTabEmptyGrid", 3, [](Window1& w) { w.previous_Pup_upload = 1; },
     [](plistDict& r) { EXPECT_EQ(entry(r, "ToBePublish", "2"), QString()); }},
    {"SetupTab", 1,
     [](Window1& w) {
         w.previous_PuPM_Setup = 1;
         fillGoogleList(w, {QStringLiteral("http://a/x.ics"), QStringLiteral("http://b/y.ics")});
         w.control<QComboBox>(QStringLiteral("PupTimeZone"))->setCurrentIndex(5);
         w.control<QComboBox>(QStringLiteral("PupLanguage"))->setCurrentIndex(2);
         w.control<QComboBox>(QStringLiteral("PuPEndTime"))->setCurrentIndex(22);
         w.control<QComboBox>(QStringLiteral("PuPView"))->setCurrentIndex(3);
     },
     [](plistDict& r) {
         // The addresses are joined with a carriage return into one string, without the entry row
         // and without a separator at the end.
         EXPECT_EQ(entry(r, "SetUpGoogle", "2"), QStringLiteral("http://a/x.ics\rhttp://b/y.ics"));
         EXPECT_EQ(entry(r, "SetUpGoogle", "1"), QStringLiteral("keep"));
         EXPECT_EQ(entry(r, "SetUpTimeZone", "2"), QStringLiteral("5"));
         EXPECT_EQ(entry(r, "SetUpLanguage", "2"), QStringLiteral("2"));
         EXPECT_EQ(entry(r, "SetUpLastTime", "2"), QStringLiteral("22"));
         EXPECT_EQ(entry(r, "SetUpDefaultView", "2"), QStringLiteral("3"));
         EXPECT_EQ(entry(r, "SetUpLanguage", "1"), QStringLiteral("3"));
     }},
    {"SetupTabOnlyTheEntryRow", 1,
     [](Window1& w) {
         w.previous_PuPM_Setup = 1;
         // With only the entry row left, the save has to replace the stored "old" with an empty
         // string and not skip the key.
         fillGoogleList(w, {});
     },
     [](plistDict& r) { EXPECT_EQ(entry(r, "SetUpGoogle", "2"), QString()); }},
    {"LocalCalendarsTabStoresNoField", 2, [](Window1& w) { editConfigsTab(w, QStringLiteral("5")); },
     [](plistDict& r) {
         // The Configs fields were filled in just as in the first case, but with panel 2 shown the
         // close must not store them, so the server name stays empty.
         EXPECT_EQ(entry(r, "ServerName", "2"), QString());
         EXPECT_EQ(r.GetInteger(QStringLiteral("ConfigNumber"), -1), 2);
     }},
    {"BrowseTabStoresNoField", 4, [](Window1& w) { editConfigsTab(w, QStringLiteral("5")); },
     [](plistDict& r) { EXPECT_EQ(entry(r, "ServerName", "2"), QString()); }},
};

} // namespace

class CloseOnTab : public ::testing::TestWithParam<CloseCase>
{
protected:
    // GoogleTest builds a new fixture for each case, so each one gets its own HOME. As a member it
    // exists before the test body runs and outlives the window created there.
    testsupport::TempHome home;
};

TEST_P(CloseOnTab, StoresThatTabAndWritesTheFile)
{
    const CloseCase& c = GetParam();
    // The file has to be written before the window is created, because the window reads its
    // configurations while opening.
    writePrefs(twoConfigurations);
    StartedWindow w;
    // Set directly, without switching tabs, so no tab change stores or loads fields first. The
    // value alone decides which tab's fields the close stores.
    w->PanelEncours = c.panel;
    c.edit(*w);
    std::unique_ptr<plist> saved = w.closeAndRead();
    // A file that failed to load would make the checks below meaningless, so the test stops here
    // with the parser's message.
    ASSERT_FALSE(saved->error) << qPrintable(saved->errorMessage);
    EXPECT_EQ(saved->root->child(QStringLiteral("ConfigName"))->GetString(QStringLiteral("2")),
              QStringLiteral("Second"));
    c.check(*saved->root);
}

// The name becomes part of the test name, as in
// Tabs/CloseOnTab.StoresThatTabAndWritesTheFile/UploadTab, so it must be unique in the table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tabs, CloseOnTab, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The daemon writes upload dates into the file while the window is open; the window's save keeps them for every
// row it did not upload itself, matching rows by folder path and file name whatever their order.
TEST(SaveKeepsDaemonDates, MatchedByFolderAndFileName)
{
    testsupport::TempHome home;
    const QString folder = makeCalendar(QDir::homePath() + QStringLiteral("/cals"), QStringLiteral("A.ics"));
    makeCalendar(folder, QStringLiteral("B.ics"));
    makeCalendar(folder, QStringLiteral("C.ics"));
    makeCalendar(folder, QStringLiteral("D.ics"));
    // Returns a fill function for writePrefs that lists the given files, all in one folder, with
    // the date at the same position. The inner lambda captures by value, so it does not depend on
    // the lists passed in.
    auto calendars = [&](const QStringList& files, const QStringList& dates) {
        return [=](plistDict& r) {
            r.SetInteger(QStringLiteral("CalendarsNumber"), int(files.size()));
            putList(r, QStringLiteral("CalendarAbsPath"), QStringList(files.size(), folder));
            putList(r, QStringLiteral("CalendarFile"), files);
            putList(r, QStringLiteral("CalendarRename"), files);
            putList(r, QStringLiteral("CalendarDate"), dates);
            r.SetInteger(QStringLiteral("ConfigNumber"), 1);
        };
    };
    writePrefs(calendars({QStringLiteral("A.ics"), QStringLiteral("B.ics"), QStringLiteral("C.ics")},
                         {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
    StartedWindow w;

    // The daemon's pass: newer dates, its calendars listed in another order.
    writePrefs(calendars({QStringLiteral("C.ics"), QStringLiteral("B.ics"), QStringLiteral("A.ics")},
                         {QStringLiteral("31"), QStringLiteral("1800000000"), QStringLiteral("11")}));
    // Meanwhile the window drops A, uploads C itself, and lists D, which the file does not know.
    orrimo::RemoveCalendarRow(*w, 1);
    // With A gone the rows have moved up: B is row 1 and C is row 2, so this marks C as uploaded
    // by the window at 500.
    orrimo::SetCalendarUploadTime(*w, 2, 500);
    orrimo::AppendCalendarRow(*w, folder, QStringLiteral("D.ics"), QStringLiteral("D"));
    // D is row 3. Its time goes straight into the list, and as the file has no D there is no other
    // date to take.
    w->moddate[3] = 7;

    ASSERT_TRUE(orrimo::SavePrefs(*w));
    plist saved{platform::FolderItem(prefsPath())};
    plistDict& r = *saved.root;
    // A is still in the file on disk, but the merge takes only dates from there and does not bring
    // back a dropped row.
    EXPECT_EQ(r.GetInteger(QStringLiteral("CalendarsNumber"), -1), 3);
    EXPECT_EQ(entry(r, "CalendarFile", "1"), QStringLiteral("B.ics"));
    // B is row 1 here and was entry 2 in the daemon's file, so a match by position would go wrong.
    // The window held 20; the daemon's date replaces it and is written in plain digits, not with
    // an exponent.
    EXPECT_EQ(entry(r, "CalendarDate", "1"), QStringLiteral("1800000000"));
    // The window's own upload time stands against the daemon's 31 for C.
    EXPECT_EQ(entry(r, "CalendarDate", "2"), QStringLiteral("500"));
    EXPECT_EQ(entry(r, "CalendarDate", "3"), QStringLiteral("7"));
    // The save also brings the merged dates back into the model. Index 0 belongs to no row, so
    // that the indexes match the row numbers, which start at 1.
    EXPECT_EQ(w->moddate, (QList<double>{0, 1800000000.0, 500, 7}));

    // Once saved, the window's own date is the file's: a later daemon date for C wins again.
    writePrefs([&](plistDict& d) { calendars({QStringLiteral("C.ics")}, {QStringLiteral("600")})(d); });
    ASSERT_TRUE(orrimo::SavePrefs(*w));
    plist again{platform::FolderItem(prefsPath())};
    EXPECT_EQ(entry(*again.root, "CalendarDate", "2"), QStringLiteral("600"));
    // The file just written no longer lists B, so the window's date for it stays.
    EXPECT_EQ(entry(*again.root, "CalendarDate", "1"), QStringLiteral("1800000000"));
}

// A "Rename as" edit still open when the window closes reaches the file: the close commits it before it saves.
TEST(CloseWithAnOpenEdit, SavesTheEditedName)
{
    testsupport::TempHome home;
    const QString folder = makeCalendar(QDir::homePath() + QStringLiteral("/cals"), QStringLiteral("A.ics"));
    makeCalendar(folder, QStringLiteral("B.ics"));
    writePrefs([&](plistDict& r) {
        r.SetInteger(QStringLiteral("CalendarsNumber"), 2);
        putList(r, QStringLiteral("CalendarAbsPath"), {folder, folder});
        putList(r, QStringLiteral("CalendarFile"), {QStringLiteral("A.ics"), QStringLiteral("B.ics")});
        putList(r, QStringLiteral("CalendarRename"), {QStringLiteral("A"), QStringLiteral("B")});
        r.SetInteger(QStringLiteral("ConfigNumber"), 1);
    });
    StartedWindow w;
    w->TabPanel1()->setValue(2);
    auto* grid = w->control<gui::StyleGrid>(QStringLiteral("local_ics"));
    auto* edition = w->control<orrimo::CStyleDirectEditing>(QStringLiteral("Edition"));
    ASSERT_EQ(grid->Rows(), 2);
    // Column 3 of row 2, the "Rename as" name of B. The columns are folder, file name and name.
    grid->EditCell(3, 2);
    ASSERT_TRUE(edition->editing());
    // The text is only in the edit field at this point; no key or focus change commits it, so the
    // close has to.
    edition->setText(QStringLiteral("Renamed/B"));

    std::unique_ptr<plist> saved = w.closeAndRead();
    ASSERT_FALSE(saved->error) << qPrintable(saved->errorMessage);
    EXPECT_EQ(entry(*saved->root, "CalendarRename", "1"), QStringLiteral("A"));
    // The slash typed in the name is stored as a dash.
    EXPECT_EQ(entry(*saved->root, "CalendarRename", "2"), QStringLiteral("Renamed-B"));
    // The edit field can still be asked here because StartedWindow owns the window until the end
    // of the test, even after it has closed.
    EXPECT_FALSE(edition->editing());
}

// A calendar row without its upload time in the model is a fault in the program, not in the file: the save stops
// with the model's range error before it reads past the end of the times, and the file on disk stays as it was.
TEST(SaveCalendarRows, ModelOutOfStepThrowsAndLeavesTheFile)
{
    // Each entry leaves one of the parallel lists one element out of step with the calendar rows,
    // starting from a model that has a single calendar.
    const std::pair<const char*, std::function<void(Window1&)>> cases[] = {
        {"grid row added past the model",
         [](Window1& w) {
             // Adding to the grid directly bypasses AppendCalendarRow, so the second row has
             // neither an upload time nor an upload mark.
             w.control<gui::StyleGrid>(QStringLiteral("local_ics"))
                 ->AddRow({QDir::homePath() + QStringLiteral("/cals/"), QStringLiteral("B.ics"), QStringLiteral("B")});
         }},
        {"upload times shorter than the rows", [](Window1& w) { w.moddate.removeLast(); }},
        {"upload marks shorter than the rows", [](Window1& w) { w.moddateRecorded.removeLast(); }},
    };
    for (const auto& [name, breakModel] : cases) {
        SCOPED_TRACE(name);
        // Declared inside the loop, so each case starts from a new HOME and not from the files of
        // the case before.
        testsupport::TempHome home;
        const QString folder = makeCalendar(QDir::homePath() + QStringLiteral("/cals"), QStringLiteral("A.ics"));
        writePrefs([&](plistDict& r) {
            r.SetInteger(QStringLiteral("CalendarsNumber"), 1);
            putList(r, QStringLiteral("CalendarAbsPath"), {folder});
            putList(r, QStringLiteral("CalendarFile"), {QStringLiteral("A.ics")});
            putList(r, QStringLiteral("CalendarRename"), {QStringLiteral("A")});
            putList(r, QStringLiteral("CalendarDate"), {QStringLiteral("10")});
        });
        // Read before the window starts, so the comparison at the end covers the start-up as well
        // as the failed save.
        const QByteArray before = readBytes(prefsPath());
        StartedWindow w;
        // Makes sure the model is in step before it is broken, so that the exception can be put
        // down to breakModel.
        ASSERT_EQ(orrimo::CalendarRowCount(*w), 1);
        breakModel(*w);
        // SavePrefs is called directly and not through a close: an exception thrown in a close
        // event would have to pass through Qt's event delivery, which does not support that.
        EXPECT_THROW(orrimo::SavePrefs(*w), std::out_of_range);
        // Comparing the bytes also catches a file that was cut short or partly rewritten before
        // the exception.
        EXPECT_EQ(readBytes(prefsPath()), before);
    }
}
