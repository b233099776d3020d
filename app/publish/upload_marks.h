#pragma once
// Result marks of an "Upload All" run: the per-configuration result string `failedorok`, the "Status",
// "Progress" and hidden result cells of the publish grid, the run's counters and its end.
#include "platform/files/file_times.h"

#include <QString>
#include <QtGlobal>

namespace orrimo {

class Window1;

// What the run queued for one upload: where the result goes and which calendar it was made from.
struct UploadRecord
{
    quint64 run = 0;    // Globals::uploadRun when it was queued
    int c = -1;         // configuration index, from 0
    int r = 0;          // calendar row, from 1
    QString configName; // row c of the configuration selector when queued
    QString folder;     // the row's folder path and file name when queued
    QString file;
    double copyTime = 0;               // the file's modification time read just before its upload copy was made
    platform::FileIdentity copySource; // the file its upload copy was made from
};

// The configuration index and calendar row of an upload session ID "Upload_<c>_<r>"; false for any other text.
bool ParseUploadID(const QString& id, int* c, int* r);
QString UploadID(int c, int r);

// The calendar row a result of the current run belongs to: the first row that has the recorded folder path and
// file name, wherever rows before it have gone or come meanwhile. 0 when the record is of an earlier run, when its
// configuration is gone or now holds another (by name), or when no row has that calendar any more.
int UploadRecordRow(const Window1& w, const UploadRecord& record);

// Replaces character r (from 1) of `marks` by `mark`, padding a shorter text with blanks.
QString SetMarkAt(const QString& marks, int r, QChar mark);

// The configuration the "Upload preference" tab shows (its selector's row).
int ShownUploadConfig(const Window1& w);

// Row r of the publish grid, when the grid shows configuration c and lists the calendar rows; 0 otherwise.
int PublishGridRow(const Window1& w, int c, int r);

// Marks one result of the run: "T" or "F" at row r of failedorok(c), and on the grid row when c is shown (picture,
// hidden "OK"/"Failed" text, and the progress bar at `progressValue`, -1 for its maximum). Does not count.
void MarkUploadResult(Window1& w, int c, int r, bool ok, int progressValue);

// Counts one result in Globals::OK or Globals::failed.
void CountUploadResult(bool ok);

// Whether every upload the run queued has been counted.
bool UploadRunComplete();

// The end of a run: hides the wheel, enables "Upload All" and, when `message` is not null, writes it into the
// tab's message line (as ShowRunMessage does).
void EndUploadRun(Window1& w, const QString* message);

// The notification mail of run `run` failed: "Error when sending email" goes on the tab's message line now, and
// stays there, after their own text, through the later messages of that run (a result that comes after the mail's
// failure never hides it).
void ShowMailFailure(Window1& w, quint64 run);

// Writes a message of the current run into the tab's message line, followed by the mail's failure when a mail of
// this run has failed.
void ShowRunMessage(Window1& w, const QString& text);

// A failed result of the current run (an FTP upload, a Local-mode copy or an upload copy): its reason goes on the
// tab's message line now (as ShowRunMessage does) and is the run's last failure until a later one answers.
void ShowRunFailure(Window1& w, const QString& reason);

// What the end of the current run says: "Transfer complete" when every result of the run succeeded, else the reason
// of the failure that answered last, whichever calendar and configuration it was for.
QString RunEndMessage();

} // namespace orrimo
