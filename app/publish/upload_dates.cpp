#include "app/publish/upload_dates.h"

#include "app/startup/globals.h"
#include "common/upload_waits.h"

namespace orrimo {

namespace {

quint64 g_run = 0;
CalendarUploadWaits g_waits;

} // namespace

void BeginRunDates()
{
    g_run = Globals::uploadRun;
    g_waits.Clear();
}

void ExpectUpload(const UploadRecord& u, bool timeSettled)
{
    g_waits.Expect(u.folder, u.file, u.copyTime, timeSettled);
}

bool AwaitsUploads(const QString& folder, const QString& file, bool failedSoFar)
{
    return g_waits.Awaits(folder, file, failedSoFar);
}

std::optional<double> UploadAnswered(const UploadRecord& u, bool ok)
{
    if (u.run != g_run)
        return std::nullopt;
    return g_waits.Answered(u.folder, u.file, ok, 0.0);
}

std::optional<double> UploadDropped(const UploadRecord& u)
{
    if (u.run != g_run)
        return std::nullopt;
    return g_waits.Dropped(u.folder, u.file, 0.0);
}

} // namespace orrimo
