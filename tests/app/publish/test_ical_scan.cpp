// Calendar discovery on real iCal-like files under a temporary Library folder: the start-up scan, the
// "Calendars" folder, and the 500 ms watch that rescans and drops vanished rows.
#include "tests/app/startup/startup_fixture.h"

#include "app/publish/calendar_rows.h"
#include "app/publish/ical_scan.h"
#include "platform/gui/style_grid.h"
#include "support/wait.h"

#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace startuptest;
using orrimo::Globals::datenode;

namespace {

// Builds a make-believe iCal folder under the temporary Library, starts the window and reads the
// calendar list back from the grid. The files have to be on disk before the window is made,
// because discovery picks its source at start-up. That choice shows in the global datenode: the
// modification time of nodes.plist in seconds, 0 after reading the "Calendars" folder, or -1 when
// neither place was usable. Later tests change the disk under a running window and either call the
// tick themselves or wait for the window's timer.
QString library()
{
    return platform::SpecialFolder::Library().path();
}

QString icalFolder()
{
    return library() + QStringLiteral("/Application Support/iCal");
}

// Each key stands between its string tags on a line of its own. Keys go in unescaped, so a caller
// has to pass text that is already valid inside a plist.
QByteArray nodesText(const QStringList& keys)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const QString& key : keys)
        text += "\t<dict>\n\t\t<key>SourceKey</key>\n\t\t<string>" + key.toUtf8() + "</string>\n\t</dict>\n";
    return text + "</dict>\n</plist>\n";
}

// Sets the time to a whole second, so that tests can compare it exactly. The ASSERT lines leave
// only this helper, so a failure is recorded but the calling test runs on.
void setModificationTime(const QString& path, qint64 seconds)
{
    QFile f(path);
    // The file must be open for its time to be set, and ReadWrite keeps the content where
    // WriteOnly alone would empty it.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(seconds), QFileDevice::FileModificationTime));
}

// A ".calendar" folder at `folder` with the files asked for.
void makeSource(const QString& folder, const QStringList& titles, bool withCalendar, bool withInfo)
{
    QDir().mkpath(folder);
    if (withCalendar)
        writeBytes(folder + QStringLiteral("/corestorage.ics"), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    if (withInfo) {
        QByteArray info = "<plist>\n<dict>\n";
        // Titles are written as given, so an ampersand must be passed as an entity. Two titles
        // give two Title entries, which lets a test show which one is taken.
        for (const QString& title : titles)
            info += "\t<key>Title</key>\n\t<string>" + title.toUtf8() + "</string>\n";
        writeBytes(folder + QStringLiteral("/Info.plist"), info + "</dict>\n</plist>\n");
    }
}

// The key becomes the folder name, "WORK-1" giving "Sources/WORK-1.calendar". Switching either
// flag off makes an incomplete source, which must not be listed.
void makeSourceKey(const QString& key, const QStringList& titles, bool withCalendar = true, bool withInfo = true)
{
    makeSource(icalFolder() + QStringLiteral("/Sources/") + key + QStringLiteral(".calendar"), titles, withCalendar,
               withInfo);
}

struct Row
{
    QString folder;
    QString file;
    QString name;
    // Lets EXPECT_EQ compare whole lists, so that a wrong order or an extra row fails as well.
    bool operator==(const Row& o) const { return folder == o.folder && file == o.file && name == o.name; }
};

// GoogleTest uses this operator to print the rows when a comparison fails; without it they would
// appear as raw bytes.
std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << qPrintable(r.folder) << " | " << qPrintable(r.file) << " | " << qPrintable(r.name);
}

// Grid rows count from 1 and the vector from 0, so rows(w)[2] is the third row of the grid.
std::vector<Row> rows(orrimo::Window1& w)
{
    auto* grid = w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
    std::vector<Row> out;
    for (int r = 1; r <= grid->Rows(); ++r)
        out.push_back({grid->CellText(1, r), grid->CellText(2, r), grid->CellText(3, r)});
    return out;
}

// Ends with a slash, as the folder column of the grid does, so that a file name can be appended
// directly.
QString sourceFolder(const QString& key)
{
    return icalFolder() + QStringLiteral("/Sources/") + key + QStringLiteral(".calendar/");
}

// The fixture of the scan: two good sources, hostile keys pointing out of the Library, incomplete sources.
void writeICalFixture()
{
    // Only the first title may become the upload name, and its slash must turn into a dash:
    // "Work/Home" is listed as "Work-Home".
    makeSourceKey(QStringLiteral("WORK-1"), {QStringLiteral("Work/Home"), QStringLiteral("Second title")});
    makeSourceKey(QStringLiteral("ROCK-2"), {QStringLiteral("Rock &amp; Roll")});
    makeSourceKey(QStringLiteral("NOINFO-3"), {}, true, false);
    makeSourceKey(QStringLiteral("NOICS-4"), {QStringLiteral("No calendar")}, false, true);
    // Outside the Library: reachable only through a key holding "/" or "..".
    makeSource(QDir::homePath() + QStringLiteral("/outside.calendar"), {QStringLiteral("Outside")}, true, true);
    // The key ".." plus ".calendar" gives "...calendar", and that folder does exist here with both
    // files. A missing row therefore shows that the key was turned down, not that its folder was
    // absent.
    makeSource(icalFolder() + QStringLiteral("/Sources/...calendar"), {QStringLiteral("Dots")}, true, true);
    // The keys that must give no row stand between the two good ones, so ROCK-2 is listed only if
    // the scan goes on after each of them.
    writeBytes(icalFolder() + QStringLiteral("/nodes.plist"),
               nodesText({QStringLiteral("WORK-1"), QStringLiteral("../../../../../../outside"), QStringLiteral(".."),
                          QStringLiteral("NOINFO-3"), QStringLiteral("NOICS-4"), QString(), QStringLiteral("ROCK-2")}));
}

} // namespace

TEST(ICalDiscovery, StartupListsTheSourcesOfNodesPlistInOrder)
{
    testsupport::TempHome home;
    writeICalFixture();
    setModificationTime(icalFolder() + QStringLiteral("/nodes.plist"), 1700000000);
    // Once nodes.plist is there the "Calendars" folder must not be read, so this file may not turn
    // up among the rows.
    makeCalendar(library() + QStringLiteral("/Calendars"), QStringLiteral("Ignored.ics"));
    StartedWindow w;

    // The entity in the second title stays as it is in the file: the scan takes the text between
    // the tags without decoding it.
    const std::vector<Row> expected = {
        {sourceFolder(QStringLiteral("WORK-1")), QStringLiteral("corestorage.ics"), QStringLiteral("Work-Home")},
        {sourceFolder(QStringLiteral("ROCK-2")), QStringLiteral("corestorage.ics"), QStringLiteral("Rock &amp; Roll")},
    };
    EXPECT_EQ(rows(*w), expected);
    EXPECT_EQ(datenode, 1700000000.0);
    EXPECT_EQ(w->moddate, (QList<double>{0, 0, 0}));
    EXPECT_EQ(w->ToBePublish, QStringList{QString()});
}

// The source folder is complete, so the empty list comes from the format of nodes.plist alone. Its
// time is still taken, which the positive datenode shows.
TEST(ICalDiscovery, BinaryNodesPlistGivesNoRows)
{
    testsupport::TempHome home;
    makeSourceKey(QStringLiteral("WORK-1"), {QStringLiteral("Work")});
    static const char binary[] = "bplist00\xd1\x01\x02YSourceKeyVWORK-1\x08\x0b\x15\x00\x00\x00\x00\x00\x00\x01\x01";
    // The length is passed because the data holds zero bytes, at which a plain C string would end;
    // the 1 taken off is the closing zero of the literal.
    writeBytes(icalFolder() + QStringLiteral("/nodes.plist"), QByteArray(binary, sizeof binary - 1));
    StartedWindow w;
    EXPECT_TRUE(rows(*w).empty());
    EXPECT_GT(datenode, 0);
}

// The folder behind the link holds a valid source, which would be listed if the link were
// followed. Instead the result is the same as with no iCal folder at all.
TEST(ICalDiscovery, SymlinkedICalFolderIsNotFollowed)
{
    testsupport::TempHome home;
    const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere");
    makeSource(elsewhere + QStringLiteral("/Sources/K.calendar"), {QStringLiteral("Elsewhere")}, true, true);
    writeBytes(elsewhere + QStringLiteral("/nodes.plist"), nodesText({QStringLiteral("K")}));
    // The parent folder must exist before the link can be made, while iCal itself must not, since
    // its name is needed for the link.
    QDir().mkpath(library() + QStringLiteral("/Application Support"));
    ASSERT_TRUE(QFile::link(elsewhere, icalFolder()));
    StartedWindow w;
    EXPECT_TRUE(rows(*w).empty());
    EXPECT_EQ(datenode, -1);
}

// Without nodes.plist the Library folder "Calendars" is read once; with neither, nothing is.
TEST(ICalDiscovery, CalendarsFolderWithoutNodesPlist)
{
    testsupport::TempHome home;
    const QString folder = library() + QStringLiteral("/Calendars");
    makeCalendar(folder, QStringLiteral("b.ics"));
    makeCalendar(folder, QStringLiteral("notes.txt"));
    makeCalendar(folder, QStringLiteral("a.ics"));
    makeCalendar(folder, QStringLiteral("Work.ics"));
    // A folder whose name ends in ".ics" is not a calendar file and must be passed over, as must
    // notes.txt.
    QDir().mkpath(folder + QStringLiteral("/folder.ics"));
    // Work.ics is already stored, under another upload name.
    writePrefs([&](plistDict& r) {
        r.SetInteger(QStringLiteral("CalendarsNumber"), 1);
        putList(r, QStringLiteral("CalendarAbsPath"), {folder + QLatin1Char('/')});
        putList(r, QStringLiteral("CalendarFile"), {QStringLiteral("Work.ics")});
        putList(r, QStringLiteral("CalendarRename"), {QStringLiteral("Stored name")});
        putList(r, QStringLiteral("CalendarDate"), {QStringLiteral("12345")});
    });
    StartedWindow w;
    const QString f = folder + QLatin1Char('/');
    // The stored row stays first with its own upload name and is not listed a second time. The new
    // files follow by name, although b.ics was made before a.ics.
    const std::vector<Row> expected = {{f, QStringLiteral("Work.ics"), QStringLiteral("Stored name")},
                                       {f, QStringLiteral("a.ics"), QStringLiteral("a")},
                                       {f, QStringLiteral("b.ics"), QStringLiteral("b")}};
    EXPECT_EQ(rows(*w), expected);
    // The stored time 12345 stays with row 1, and the two rows found by the scan start at 0.
    EXPECT_EQ(w->moddate, (QList<double>{0, 12345, 0, 0}));
    EXPECT_EQ(datenode, 0);
}

TEST(ICalDiscovery, NeitherPlaceLeavesTheWatchOff)
{
    testsupport::TempHome home;
    StartedWindow w;
    EXPECT_TRUE(rows(*w).empty());
    EXPECT_EQ(datenode, -1);
    // nodes.plist appearing later is not noticed in this run.
    writeICalFixture();
    // With datenode at -1 the tick has nothing to watch, so even a complete iCal folder written
    // after the start gives no rows.
    orrimo::CheckiCalPrefTick(*w);
    EXPECT_TRUE(rows(*w).empty());
}

TEST(ICalWatch, RescansOnANewModificationTimeAndDropsVanishedRows)
{
    testsupport::TempHome home;
    writeICalFixture();
    const QString nodes = icalFolder() + QStringLiteral("/nodes.plist");
    setModificationTime(nodes, 1700000000);
    StartedWindow w;
    ASSERT_EQ(rows(*w).size(), 2u);
    // Marks and date are set for ROCK-2, the second row, so that the test can follow them when the
    // row above goes: "FT" must become "T" and the 99 must move from index 2 to 1.
    w->ToBePublish[0] = QStringLiteral("FT");
    w->moddate[2] = 99;

    // Same seconds: nothing is read again, even with a new source on disk.
    makeSourceKey(QStringLiteral("NEW-7"), {QStringLiteral("New")});
    writeBytes(nodes, nodesText({QStringLiteral("WORK-1"), QStringLiteral("ROCK-2"), QStringLiteral("NEW-7")}));
    // Writing the file has changed its time, so the old second is put back; otherwise the tick
    // would see a change and read it.
    setModificationTime(nodes, 1700000000);
    EXPECT_FALSE(orrimo::CheckiCalPrefTick(*w));
    EXPECT_EQ(rows(*w).size(), 2u);

    // New seconds: the timer of the window picks the new source up.
    setModificationTime(nodes, 1700000002);
    // Here the window's own 500 ms timer has to do the work, and 5 seconds leave room for about
    // ten ticks.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rows(*w).size() == 3; }, 5000));
    EXPECT_EQ(rows(*w)[2].name, QStringLiteral("New"));
    EXPECT_EQ(datenode, 1700000002.0);

    // A calendar deleted in iCal loses its folder: its row goes with its date and its marks.
    ASSERT_TRUE(QDir(sourceFolder(QStringLiteral("WORK-1"))).removeRecursively());
    // nodes.plist still names WORK-1 and keeps its time, so the row is dropped because its path no
    // longer resolves, not through a new scan.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rows(*w).size() == 2; }, 5000));
    EXPECT_EQ(rows(*w)[0].name, QStringLiteral("Rock &amp; Roll"));
    EXPECT_EQ(w->moddate, (QList<double>{0, 99, 0}));
    EXPECT_EQ(w->ToBePublish, QStringList{QStringLiteral("T")});

    // Only the file gone, its folder still there: the path still resolves and the row stays.
    ASSERT_TRUE(QFile::remove(sourceFolder(QStringLiteral("ROCK-2")) + QStringLiteral("corestorage.ics")));
    orrimo::CheckiCalPrefTick(*w);
    EXPECT_EQ(rows(*w).size(), 2u);
}

TEST(ICalScan, TextBetweenStringTags)
{
    // The value runs from the first opening tag to the closing tag after it. A missing tag or a
    // closing tag that comes first gives an empty text, and of two pairs the first counts.
    const struct
    {
        const char* line;
        const char* value;
    } cases[] = {
        {"\t<string>K1</string>", "K1"},
        {"<string></string>", ""},
        {"no tags", ""},
        {"</string><string>", ""},
        {"<string>a</string><string>b</string>", "a"},
        {"<string>open only", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(orrimo::TextBetweenStringTags(QString::fromUtf8(c.line)), QString::fromUtf8(c.value));
    }
    // Each slash becomes a dash, while the tab is dropped without a replacement.
    EXPECT_EQ(orrimo::UploadNameFromTitle(QStringLiteral("a/b/c\td")), QStringLiteral("a-b-cd"));
}
