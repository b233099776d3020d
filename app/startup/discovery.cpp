/*
 * Fills the calendar grid at start-up from one of two sources, iCal's node file or a plain folder
 * listing, and records in Globals::datenode which one applied. The folder is listed only when the
 * node file is absent.
 */
#include "app/startup/discovery.h"

#include "app/publish/calendar_rows.h"
#include "app/publish/ical_scan.h"
#include "app/startup/globals.h"
#include "app/startup/paths.h"
#include "app/window/window1.h"
#include "platform/files/user_folders.h"
#include "platform/gui/style_grid.h"

#include <QDir>
#include <QFileInfo>

namespace orrimo {

void ListCalendarsFolder(Window1& w)
{
    const platform::FolderItem folder = TrueChild(platform::SpecialFolder::Library(), QStringLiteral("Calendars"));
    if (folder.isNull() || !folder.Directory())
        return;
    Globals::datenode = 0;
    const QString folderPath = folder.AbsolutePath();
    auto* grid = w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
    const QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (!name.endsWith(QStringLiteral(".ics")))
            continue;
        // Links are skipped here just as TrueChild refuses a linked folder, so no alias to a file
        // elsewhere gets listed.
        if (QFileInfo(folder.Child(name).path()).isSymLink())
            continue;
        const QString base = name.chopped(4);
        bool listed = false;
        // Folder and file name must both match, so a same-named calendar from another folder does
        // not hide this one.
        for (int r = 1; r <= grid->Rows(); ++r)
            if (grid->CellText(1, r) == folderPath && grid->CellText(2, r) == base + QStringLiteral(".ics"))
                listed = true;
        if (!listed)
            AppendCalendarRow(w, folderPath, base + QStringLiteral(".ics"), base);
    }
}

void DiscoverCalendars(Window1& w)
{
    Globals::datenode = -1;
    const platform::FolderItem nodes = NodesFile();
    if (!nodes.isNull() && nodes.Exists()) {
        // Recorded before the scan, so a later write to the file leaves a different time to
        // compare with.
        Globals::datenode = double(nodes.ModificationTime());
        ScaniCalCalendars(w, ICalFolder(), nodes);
        return;
    }
    ListCalendarsFolder(w);
}

} // namespace orrimo
