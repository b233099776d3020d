/*
 * Changes the calendar grid, the upload times and every configuration's mark strings together, so
 * that one row number keeps meaning the same calendar in all of them. The time lists are indexed
 * by r itself, the mark strings by r - 1. Marks still held only in the publish grid must be stored
 * before a row is added or removed.
 */
#include "app/publish/calendar_rows.h"

#include "app/startup/config_model.h"
#include "app/startup/tab_store.h"
#include "app/window/window1.h"
#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"

namespace orrimo {

namespace {

gui::StyleGrid* localGrid(const Window1& w)
{
    return w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
}

} // namespace

// With text "101" and r = 2, the character at index 1 goes and "11" is returned.
QString RemoveMarkAt(const QString& text, int r)
{
    if (r < 1 || text.size() < r)
        return text;
    QString out = text;
    out.remove(r - 1, 1);
    return out;
}

void AppendCalendarRow(Window1& w, const QString& folderPath, const QString& fileName, const QString& uploadName)
{
    localGrid(w)->AddRow({folderPath, fileName, uploadName});
    w.moddate.append(0.0);
    w.moddateRecorded.append(false);
}

void RemoveCalendarRow(Window1& w, int r)
{
    // Checked before the first change, so a bad r throws while the grid, lists and strings still
    // agree.
    CheckCalendarRow(w, r);
    localGrid(w)->RemoveRow(r);
    w.moddate.removeAt(r);
    w.moddateRecorded.removeAt(r);
    for (QString& marks : w.failedorok)
        marks = RemoveMarkAt(marks, r);
    for (QString& marks : w.ToBePublish)
        marks = RemoveMarkAt(marks, r);
}

void SetCalendarUploadTime(Window1& w, int r, double seconds)
{
    CheckCalendarRow(w, r);
    w.moddate[r] = seconds;
    w.moddateRecorded[r] = true;
}

void KeepStoredUploadTime(Window1& w, int r)
{
    CheckCalendarRow(w, r);
    w.moddateRecorded[r] = false;
}

bool UploadTabShown(const Window1& w)
{
    return w.TabPanel1()->Value() == 3;
}

void StorePublishMarksBeforeRowChange(Window1& w)
{
    if (UploadTabShown(w))
        StorePublishMarks(w, w.previous_Pup_upload);
}

} // namespace orrimo
