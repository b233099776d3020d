#pragma once
// The upload copy of a calendar together with the time it stands for. A calendar's stored upload date is the
// modification time its file had when its copy was read; the next run or pass compares the file's time with it,
// in whole seconds, to tell whether the calendar changed since. That date may be stored only when the copy holds
// every change the date covers: the file's time, with its sub-second part, is the same after the copy as before,
// and its second had already passed when the copy was done (a write later in that same second would give the file
// the same whole-second time, and would never be published). Otherwise the calendar stays due and is published
// again.
#include "common/calendar_copy.h"
#include "platform/files/file_times.h"

struct TimedUploadCopy
{
    UploadCopyResult copy;
    qint64 fileTime = 0;      // the calendar's modification time, in whole seconds, read just before the copy
    bool timeSettled = false; // fileTime may be stored as the calendar's upload date
    // The file the copy was read from (its descriptor, before the first byte was read), for CopiedSources.
    platform::FileIdentity source;
};

// MakeUploadCopy, with the calendar's time read before and after it.
TimedUploadCopy MakeTimedUploadCopy(const QString& sourcePath, const QString& uploadName, const QString& folder);

// Whether a file whose time was `before` when its copy started and `after` once it ended, the file clock then
// standing at `clockSeconds`, is wholly held by the copy up to its time's second.
bool CopyTimeSettled(const platform::FileTimeStamp& before, const platform::FileTimeStamp& after, qint64 clockSeconds);
