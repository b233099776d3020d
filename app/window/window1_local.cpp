// The "Local calendars" page (page 3): the calendar files found on the computer or added by hand, with the
// name under which each is uploaded ("Rename as", edited in place through the cell editor).
#include "app/window/control_builder.h"
#include "app/window/cstyle_direct_editing.h"
#include "app/window/window1.h"

#include "platform/gui/fonts.h"
#include "platform/gui/style_grid.h"

#include <QPushButton>

namespace orrimo {

namespace {
// Builds a table of calendars in which one column can be edited in place. When the grid reports
// that a cell is to be edited, the window checks the column and hands the cell's position and size
// to a single shared editor, which in turn reports Open so that its key behaviour can be set. The
// grid and the editor are looked up by name at each event, so the strings used in the handlers
// must match those given when the page is built.
constexpr int kPage = 3;
constexpr int N = gui::kNoIndex;
} // namespace

void Window1::createLocalCalendarsPage(ControlBuilder& b)
{
    b.label(QStringLiteral("StaticText1"), 13, kPage, {21, 58, 499, 73},
            QStringLiteral("The various calendar files detected on your computer are shown below (compatible with "
                           "Apple iCal 1.x and 2.x). You can add also some of them manually using the 'add .ics file' "
                           "button, for example if you use Mozilla Calendar. Only non-iCal calendars can be removed "
                           "from this table but they will not be deleted from disk."),
            Look().size(12).multiline(true));
    auto* grid = b.grid(QStringLiteral("local_ics"), kPage, {20, 150, 500, 270}, 3, true, 18, true);
    // Created here and handed to place(), unlike the other controls, which the builder creates
    // itself. It starts hidden, and its rectangle is only a starting position, since each edit
    // supplies that of the cell.
    auto* edition = new CStyleDirectEditing;
    b.place(edition, QStringLiteral("Edition"), N, kPage, {232, 418, 130, 22}, Look().visible(false), 0);
    b.label(QStringLiteral("ST_LocalPath"), N, kPage, {21, 439, 352, 65}, QString(), Look().multiline(true));
    auto* remove = b.button(
        QStringLiteral("Remove_Calendar"), kPage, {395, 439, 125, 20}, QStringLiteral("Remove calendar"),
        Look().enabled(false).help(QStringLiteral(
            "Remove the calendar from the list of publishable calendars but does not remove it from local disk.")));
    auto* add =
        b.button(QStringLiteral("PB_Addics"), kPage, {395, 471, 125, 19}, QStringLiteral("Add .ics file"),
                 Look().help(QStringLiteral("Manually add calendar files compatible with ics standard. Calendars "
                                            "originting from Apple iCal are autoùatically listed.")));
    b.label(QStringLiteral("message_ics"), N, kPage, {386, 502, 146, 34}, QString(), Look().red(true).multiline(true));

    connect(grid, &gui::StyleGrid::SelectionChanged, this, [this] { local_ics_SelectionChanged(); });
    connect(grid, &gui::StyleGrid::ControlCreated, this, [this] { local_ics_ControlCreated(); });
    // x and y are the cell's column and row; l, t, w and h are its rectangle.
    connect(grid, &gui::StyleGrid::OnEditCell, this, [this](int x, int y, int l, int t, int w, int h, bool dbl) {
        local_ics_OnEditCell(x, y, l, t, w, h, dbl);
    });
    connect(edition, &CStyleDirectEditing::Open, this, [this] { Edition_Open(); });
    connect(remove, &QPushButton::clicked, this, [this] { Remove_Calendar_Action(); });
    connect(add, &QPushButton::clicked, this, [this] { PB_Addics_Action(); });
}

// Titles the three columns, which are numbered from 1. Their widths add up to 284 + 100 + 100 =
// 484 of the grid's 500 pixels, leaving 16 over; widening one column means narrowing another to
// keep that margin.
void Window1::local_ics_ControlCreated()
{
    auto* grid = control<gui::StyleGrid>(QStringLiteral("local_ics"));
    grid->setHeaderTitle(1, QStringLiteral("Local Path"));
    grid->setColWidth(1, 284);
    grid->setHeaderTitle(2, QStringLiteral("Local name"));
    grid->setColWidth(2, 100);
    grid->setHeaderTitle(3, QStringLiteral("Rename as"));
    grid->setColWidth(3, 100);
}

// Starts an edit for column 3 and ignores requests for columns 1 and 2, so the path and the local
// name stay as they are. The last argument is unnamed because it makes no difference here.
void Window1::local_ics_OnEditCell(int x, int y, int cellLeft, int cellTop, int cellWidth, int cellHeight, bool)
{
    // Only "Rename as", the name under which the calendar is uploaded, is edited.
    if (x != 3)
        return;
    control<CStyleDirectEditing>(QStringLiteral("Edition"))
        ->Edit(control<gui::StyleGrid>(QStringLiteral("local_ics")), x, y, cellLeft, cellTop, cellWidth, cellHeight, 0,
               0);
}

void Window1::Edition_Open()
{
    // Tab and Return end the edit rather than moving it to the next cell.
    auto* edition = control<CStyleDirectEditing>(QStringLiteral("Edition"));
    // Both flags are written again at each Open, so a value set elsewhere beforehand does not
    // last.
    edition->MoveNextOnEnter = false;
    edition->MoveNextOnTab = false;
}

} // namespace orrimo
