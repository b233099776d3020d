/*
 * Lets the user list calendar files by hand in the "local_ics" grid, whose columns 1 to 3 hold the
 * folder, the file name and the upload name. Adding a file runs from the chooser through a
 * duplicate check and a search for a free upload name to a new row. Both adding and removing first
 * store the publish marks, then change the rows, then redraw the publish grid if its tab is shown.
 * That order matters because showpublish rebuilds its rows from the stored marks.
 */
#include "app/publish/local_list.h"

#include "app/publish/calendar_rows.h"
#include "app/window/window1.h"
#include "platform/gui/style_grid.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace orrimo {

namespace {

IcsFileChooser& chooserStore()
{
    static IcsFileChooser chooser;
    return chooser;
}

QString chooseIcsFile(QWidget* parent)
{
    // An empty std::function tests false, so without a replacement the system's dialog is used.
    if (const auto& chooser = chooserStore())
        return chooser();
    return QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("text/ics (*.ics)"));
}

} // namespace

void SetIcsFileChooser(IcsFileChooser chooser)
{
    chooserStore() = std::move(chooser);
}

QString UniqueUploadName(const QString& fileName, const QStringList& existing)
{
    // Four characters are cut whatever they are, and qMin keeps the cut within a shorter name,
    // which then becomes empty. With "Home" and "Home0" already listed, "Home.ics" gives "Home00".
    QString name = fileName.chopped(qMin<qsizetype>(4, fileName.size()));
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    // Repeated until no row has the name, so "Home0" listed before "Home" still gives a name of its own.
    while (existing.contains(name))
        name += QLatin1Char('0');
    return name;
}

void Window1::PB_Addics_Action()
{
    const QString chosen = chooseIcsFile(this);
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // absolutePath() ends in "/" only for the root, so the slash is added to match the form in
    // which column 1 is compared and stored.
    QString folder = info.absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString name = info.fileName();

    auto* grid = control<gui::StyleGrid>(QStringLiteral("local_ics"));
    QStringList names;
    // Rows count from 1. Only the same folder and name together make a duplicate; a file of the
    // same name from elsewhere is accepted and gets its own upload name.
    for (int r = 1; r <= grid->Rows(); ++r) {
        if (grid->CellText(1, r) == folder && grid->CellText(2, r) == name) {
            control<QLabel>(QStringLiteral("message_ics"))->setText(QStringLiteral("This file is already listed"));
            return;
        }
        names.append(grid->CellText(3, r));
    }
    StorePublishMarksBeforeRowChange(*this);
    AppendCalendarRow(*this, folder, name, UniqueUploadName(name, names));
    if (UploadTabShown(*this))
        showpublish();
}

void Window1::Remove_Calendar_Action()
{
    auto* grid = control<gui::StyleGrid>(QStringLiteral("local_ics"));
    const int row = grid->FirstSelectedRow();
    if (grid->Rows() == 0 || row < 1)
        return;
    StorePublishMarksBeforeRowChange(*this);
    RemoveCalendarRow(*this, row);
    // The selection is read again, since the removal may have changed it; from row 3 it moves to
    // row 2, while row 1 or no selection stays as it is.
    const int selected = grid->FirstSelectedRow();
    if (selected > 1)
        grid->SelectCell(1, selected - 1);
    control<QLabel>(QStringLiteral("ST_LocalPath"))->clear();
    if (UploadTabShown(*this))
        showpublish();
}

void Window1::local_ics_SelectionChanged()
{
    auto* grid = control<gui::StyleGrid>(QStringLiteral("local_ics"));
    // Without a selected row both texts stay empty, which clears the path label and disables the
    // remove button.
    const int row = grid->FirstSelectedRow();
    const QString folder = row >= 1 ? grid->CellText(1, row) : QString();
    const QString file = row >= 1 ? grid->CellText(2, row) : QString();
    control<QLabel>(QStringLiteral("ST_LocalPath"))->setText(folder);
    // Calendars of iCal live under "Application Support" and are listed by the scan, not by hand.
    const bool removable = row >= 1 && (!folder.contains(QLatin1String("Application Support")) || file.isEmpty());
    control<QPushButton>(QStringLiteral("Remove_Calendar"))->setEnabled(removable);
}

} // namespace orrimo
