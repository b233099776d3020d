/*
 * Ties the results of uploads to the run that queued them and works out when a calendar's date may
 * be set. BeginRunDates comes first, then ExpectUpload for each upload, and UploadAnswered as
 * results arrive. The waits are emptied for each run, while the delivered files are kept.
 */
#include "app/publish/upload_dates.h"

#include "app/startup/globals.h"
#include "common/upload_waits.h"

namespace orrimo {

namespace {

quint64 g_run = 0;
CalendarUploadWaits g_waits;

} // namespace

CopiedSources& DeliveredFiles()
{
    static CopiedSources files;
    return files;
}

// Globals::uploadRun must already hold the new run's number, as results are compared with this
// copy.
void BeginRunDates()
{
    g_run = Globals::uploadRun;
    g_waits.Clear();
}

void ExpectUpload(const UploadRecord& u, bool timeSettled)
{
    g_waits.Expect(u.folder, u.file, u.copyTime, timeSettled, u.copySource);
}

bool AwaitsUploads(const QString& folder, const QString& file, bool failedSoFar)
{
    return g_waits.Awaits(folder, file, failedSoFar);
}

std::optional<double> UploadAnswered(const UploadRecord& u, bool ok)
{
    // A late result of an earlier run must not count against the same calendar's uploads in this
    // one.
    if (u.run != g_run)
        return std::nullopt;
    const std::optional<CalendarUploadsAnswered> answered = g_waits.Answered(u.folder, u.file, ok, 0.0);
    if (!answered)
        return std::nullopt;
    if (answered->delivered)
        DeliveredFiles().Record(u.folder, u.file, *answered->delivered);
    // The date may itself be empty, when the last answer is in but the copy time may not be
    // stored.
    return answered->date;
}

} // namespace orrimo
