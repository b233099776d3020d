#pragma once
// The upload copy of a calendar: a cleaned text copy named after the row's upload name, which every upload
// of that calendar sends, whatever the name and line form of the source.
//
// Content: one output line per source line (a line ends at CR LF, CR or LF), each followed by one LF;
// TAB is kept (iCalendar folds lines with it), every other byte below 32 is dropped, all other bytes pass
// through unchanged (no text conversion). An empty source gives a single LF.
#include "platform/files/file_times.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct UploadCopyResult
{
    bool ok = false;
    QString path;  // the copy, "<folder>/<upload name>.ics", when ok
    QString error; // why there is no copy, when not ok
};

// Writes the upload copy of `sourcePath` into `folder` (created, mode 0700, when missing) under
// `uploadName` + ".ics", through a temporary file in that folder renamed over any older copy; an older copy
// stays untouched when anything fails. The upload name must be one safe file-name component. `source`, when
// given, receives the file the copy is read from, as its open descriptor shows it before the first byte is read.
UploadCopyResult MakeUploadCopy(const QString& sourcePath, const QString& uploadName, const QString& folder,
                                platform::FileIdentity* source = nullptr);

// The cleaning of MakeUploadCopy on bytes held in memory.
QByteArray CleanCalendarText(const QByteArray& source);

// The same cleaning on source bytes read in pieces, as MakeUploadCopy reads the file (a line end may be cut
// between two pieces).
QByteArray CleanCalendarPieces(const QList<QByteArray>& pieces);
