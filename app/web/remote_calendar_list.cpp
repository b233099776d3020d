// The Setup tab's list of remote calendar addresses (LB_Google): one editable column whose last row is always the
// placeholder row. Clicking the placeholder opens an empty cell for a new address; a cell left empty goes away.
#include "app/settings/setup_fields.h"
#include "app/window/window1.h"
#include "platform/gui/list_box.h"

namespace orrimo {

namespace {

gui::ListBox* remoteCalendars(Window1& w)
{
    return w.control<gui::ListBox>(QStringLiteral("LB_Google"));
}

// Puts the placeholder back at the end when the last row is anything else.
void keepPlaceholderLast(gui::ListBox* list)
{
    const int n = list->ListCount();
    if (n == 0 || list->Cell(n - 1, 0) != kRemoteCalendarPlaceholder)
        list->AddRow(kRemoteCalendarPlaceholder);
}

} // namespace

void Window1::LB_Google_Open()
{
    remoteCalendars(*this)->setColumnEditable(0, true);
}

bool Window1::LB_Google_CellClick(int row, int col, int, int)
{
    auto* list = remoteCalendars(*this);
    if (row < 0 || row >= list->ListCount())
        return false;
    if (list->Cell(row, col) == kRemoteCalendarPlaceholder)
        list->setCell(row, col, QString());
    list->EditCell(row, col);
    return false;
}

void Window1::LB_Google_CellLostFocus(int row, int)
{
    auto* list = remoteCalendars(*this);
    if (row >= 0 && row < list->ListCount() && list->Cell(row, 0).isEmpty())
        list->RemoveRow(row);
    keepPlaceholderLast(list);
}

void Window1::PushButton2_Action()
{
    auto* list = remoteCalendars(*this);
    const int selected = list->ListIndex();
    if (selected >= 0)
        list->RemoveRow(selected);
    keepPlaceholderLast(list);
    if (selected >= 0)
        list->setListIndex(qMin(selected, list->ListCount() - 1));
}

} // namespace orrimo
