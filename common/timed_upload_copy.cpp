#include "common/timed_upload_copy.h"

TimedUploadCopy MakeTimedUploadCopy(const QString& sourcePath, const QString& uploadName, const QString& folder)
{
    TimedUploadCopy timed;
    const platform::FileTimeStamp before = platform::ModificationStamp(sourcePath);
    timed.copy = MakeUploadCopy(sourcePath, uploadName, folder, &timed.source);
    // The clock is read after the file: a write between the two reads shows in the file's time.
    const platform::FileTimeStamp after = platform::ModificationStamp(sourcePath);
    const qint64 clock = platform::FileClockSeconds();
    timed.fileTime = before.seconds;
    // The file read must be the one timed: a file renamed over the name in between brings its own time.
    timed.timeSettled = timed.copy.ok && CopyTimeSettled(before, after, clock) && timed.source.time == before;
    return timed;
}

bool CopyTimeSettled(const platform::FileTimeStamp& before, const platform::FileTimeStamp& after, qint64 clockSeconds)
{
    return before.exists && before == after && before.seconds < clockSeconds;
}
