#pragma once
// The local calendar rows: row r (from 1) of `local_ics`, element r of `moddate` (and of `moddateRecorded`), and
// character r of every configuration's `ToBePublish` and `failedorok`. Rows enter and leave only here.
#include <QString>

namespace orrimo {

class Window1;

// Appends a row (folder path ending with "/", file name, upload name) with upload time 0. No configuration's
// strings change: a new row is published nowhere.
void AppendCalendarRow(Window1& w, const QString& folderPath, const QString& fileName, const QString& uploadName);

// Removes row r with its upload time and its character in every configuration's strings (a string shorter than r
// stays as it is). Throws std::out_of_range when r names no row.
void RemoveCalendarRow(Window1& w, int r);

// Records a row's upload time as one set by this program (an upload result), so that the next save writes it.
// Throws std::out_of_range when r names no row.
void SetCalendarUploadTime(Window1& w, int r, double seconds);

// The next save writes, for row r, the upload time the preferences file holds for its calendar (and the row takes
// it), not the model's. Throws std::out_of_range when r names no row.
void KeepStoredUploadTime(Window1& w, int r);

// Removes character r (from 1) of `text`; a text shorter than r is returned unchanged.
QString RemoveMarkAt(const QString& text, int r);

// Before rows are added or removed while the "Upload preference" tab is shown: stores the publish grid's marks
// into the configuration it shows, unless the grid's row count differs from the calendar rows.
void StorePublishMarksBeforeRowChange(Window1& w);

// Whether the "Upload preference" tab is the one shown.
bool UploadTabShown(const Window1& w);

} // namespace orrimo
