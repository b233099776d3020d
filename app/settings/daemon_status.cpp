// The status timer of the "Upload preference" tab (every second while the tab shows): whether the daemon runs,
// and for each calendar row whether its file changed since its last upload or is missing.
#include "app/startup/globals.h"
#include "app/startup/paths.h"
#include "app/window/window1.h"
#include "common/process_list.h"
#include "platform/gui/canvas.h"
#include "platform/gui/style_grid.h"

#include <QLabel>
#include <QPushButton>

namespace orrimo {

namespace {

// Only the user's own daemon counts, by the test the forced quit uses: another user's process of that name, or
// any program that names itself so, is not a daemon this window can stop.
bool PID_Daemon()
{
    processX list;
    return list.findOwnDaemon() > 0;
}

void displaystatusdaemon(Window1& w)
{
    const bool running = PID_Daemon();
    w.control<QPushButton>(QStringLiteral("Tessaly"))
        ->setText(running ? QStringLiteral("Quit Daemon") : QStringLiteral("Tessaly"));
    w.control<QLabel>(QStringLiteral("MessageDaemon"))
        ->setText(running ? QStringLiteral("The Daemon is running in background.")
                          : QStringLiteral("The Daemon is not running in background."));
    w.control<gui::Canvas>(QStringLiteral("DaemonP"))->setVisible(running);
    if (!running)
        w.control<QLabel>(QStringLiteral("MessageDaemon2"))->clear();
}

void showPicture(gui::StyleGrid* grid, int row, const std::shared_ptr<const GridPicture>& picture)
{
    if (picture)
        grid->setCellPicture(5, row, picture->Pic, 20, picture->Top);
}

// Column 5 "Modified" of the publish grid. Rows past the calendar list (a row dropped while the tab shows, before
// the grid is rebuilt) are left as they are.
void refreshModifiedColumn(Window1& w)
{
    auto* grid = w.control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
    const auto* local = w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
    grid->LockDrawing(true);
    for (int i = 1; i <= grid->Rows(); ++i) {
        if (i > local->Rows() || i >= w.moddate.size())
            break;
        const platform::FolderItem file = folderitemfrompath(local->CellText(1, i) + local->CellText(2, i));
        if (file.isNull() || !file.Exists() || file.Directory())
            showPicture(grid, i, Globals::failedpict);
        else if (double(file.ModificationTime()) != w.moddate.at(i))
            showPicture(grid, i, Globals::updatepict);
        else
            showPicture(grid, i, Globals::rienpict);
    }
    grid->LockDrawing(false);
}

} // namespace

void Window1::TimerStatus_Action()
{
    displaystatusdaemon(*this);
    refreshModifiedColumn(*this);
}

} // namespace orrimo
