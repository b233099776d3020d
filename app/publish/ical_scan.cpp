/*
 * Keeps the calendar rows in step with the calendars iCal has on disk. Each tick compares the
 * modification time of the nodes file with the stored one; on a change, the source keys are read
 * line by line, each is resolved to a calendar folder, and a row is appended if none lists it. The
 * tick then removes rows whose file no longer resolves, and the window redraws the publish grid if
 * rows changed while its tab is shown.
 */
#include "app/publish/ical_scan.h"

#include "app/publish/calendar_rows.h"
#include "app/startup/globals.h"
#include "app/startup/paths.h"
#include "app/window/window1.h"
#include "platform/files/user_folders.h"
#include "platform/gui/style_grid.h"

namespace orrimo {

namespace {

const QString kCoreStorage = QStringLiteral("corestorage.ics");

gui::StyleGrid* localGrid(const Window1& w)
{
    return w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
}

bool rowListed(const Window1& w, const QString& folderPath, const QString& fileName)
{
    gui::StyleGrid* grid = localGrid(w);
    bool found = false;
    for (int r = 1; r <= grid->Rows(); ++r)
        if (grid->CellText(1, r) == folderPath && grid->CellText(2, r) == fileName)
            found = true;
    return found;
}

// The value on the line after the first line holding `key`, read to the end of the file; empty when none.
QString firstValueAfter(const platform::FolderItem& file, const QString& key, bool* found)
{
    *found = false;
    auto stream = file.OpenAsTextFile();
    if (!stream)
        return QString();
    while (!stream->Eof()) {
        if (stream->ReadLine().contains(key)) {
            const QString value = TextBetweenStringTags(stream->ReadLine());
            if (!*found) {
                *found = true;
                return value;
            }
        }
    }
    return QString();
}

void scanSource(Window1& w, const platform::FolderItem& icalFolder, const QString& sourceKey)
{
    // A SourceKey line whose next line has no string tags gives an empty key, which is refused
    // here along with names that would lead out of the Sources folder.
    if (!platform::IsSafeComponent(sourceKey))
        return;
    const platform::FolderItem folder =
        TrueChild(TrueChild(icalFolder, QStringLiteral("Sources")), sourceKey + QStringLiteral(".calendar"));
    const platform::FolderItem calendar = TrueChild(folder, kCoreStorage);
    const platform::FolderItem info = TrueChild(folder, QStringLiteral("Info.plist"));
    if (calendar.isNull() || info.isNull() || !calendar.Exists() || !info.Exists() || !folder.Directory())
        return;
    // The flag separates a missing title from an empty one: without the key the source is skipped,
    // with an empty value it is still listed, under an empty upload name.
    bool hasTitle = false;
    const QString title = firstValueAfter(info, QStringLiteral("<key>Title</key>"), &hasTitle);
    if (!hasTitle)
        return;
    const QString folderPath = folder.AbsolutePath();
    // Only folder and file name are compared, so a rescan never duplicates a row, and a title
    // changed later in iCal leaves the existing row's upload name alone.
    if (!rowListed(w, folderPath, kCoreStorage))
        AppendCalendarRow(w, folderPath, kCoreStorage, UploadNameFromTitle(title));
}

} // namespace

platform::FolderItem ICalFolder()
{
    return TrueChild(TrueChild(platform::SpecialFolder::Library(), QStringLiteral("Application Support")),
                     QStringLiteral("iCal"));
}

platform::FolderItem NodesFile()
{
    return TrueChild(ICalFolder(), QStringLiteral("nodes.plist"));
}

QString TextBetweenStringTags(const QString& line)
{
    const qsizetype s = line.indexOf(QStringLiteral("<string>"));
    const qsizetype e = line.indexOf(QStringLiteral("</string>"));
    if (s < 0 || e < 0)
        return QString();
    // The opening tag is 8 characters long: in "<string>Work</string>" s is 0 and e is 12, so 4
    // characters are taken from index 8. A closing tag ahead of the opening one makes the count
    // negative and gives an empty text.
    const qsizetype count = e - s - 8;
    return count > 0 ? line.mid(s + 8, count) : QString();
}

QString UploadNameFromTitle(const QString& title)
{
    QString name;
    for (QChar c : title) {
        if (c == QLatin1Char('/'))
            name += QLatin1Char('-');
        else if (c.unicode() >= 32)
            name += c;
    }
    return name;
}

void ScaniCalCalendars(Window1& w, const platform::FolderItem& icalFolder, const platform::FolderItem& nodesFile)
{
    auto stream = nodesFile.OpenAsTextFile();
    if (!stream)
        return;
    while (!stream->Eof()) {
        if (!stream->ReadLine().contains(QStringLiteral("<key>SourceKey</key>")))
            continue;
        scanSource(w, icalFolder, TextBetweenStringTags(stream->ReadLine()));
    }
}

bool CheckiCalPrefTick(Window1& w)
{
    bool changed = false;
    if (Globals::datenode > 0) {
        const platform::FolderItem nodes = NodesFile();
        if (!nodes.isNull() && nodes.Exists()) {
            const double seconds = double(nodes.ModificationTime());
            if (seconds != Globals::datenode) {
                Globals::datenode = seconds;
                // Must come before the scan: the marks can be stored only while the publish grid
                // still has as many rows as the calendar grid.
                StorePublishMarksBeforeRowChange(w);
                const int before = localGrid(w)->Rows();
                ScaniCalCalendars(w, ICalFolder(), nodes);
                changed = localGrid(w)->Rows() != before;
            }
        }
    }
    gui::StyleGrid* grid = localGrid(w);
    // Goes from the last row up, because removing row r renumbers only the rows after it, which
    // have been visited already.
    for (int r = grid->Rows(); r >= 1; --r) {
        if (!folderitemfrompath(grid->CellText(1, r) + grid->CellText(2, r)).isNull())
            continue;
        // Needed only before the first change of the tick; if the scan added rows, the marks were
        // stored ahead of it.
        if (!changed)
            StorePublishMarksBeforeRowChange(w);
        RemoveCalendarRow(w, r);
        changed = true;
    }
    return changed;
}

} // namespace orrimo

namespace orrimo {

void Window1::CheckiCalPref_Action()
{
    if (CheckiCalPrefTick(*this) && UploadTabShown(*this))
        showpublish();
}

} // namespace orrimo
