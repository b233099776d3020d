#include "app/publish/upload_dates.h"

#include "app/startup/globals.h"

#include <QHash>
#include <utility>

namespace orrimo {

namespace {

struct CalendarWait
{
    int waiting = 0; // uploads without a result yet
    bool failed = false;
    bool timeSettled = true;
    double copyTime = 0;
};

using CalendarKey = std::pair<QString, QString>; // folder path, file name

quint64 g_run = 0;
QHash<CalendarKey, CalendarWait> g_waits;

} // namespace

void BeginRunDates()
{
    g_run = Globals::uploadRun;
    g_waits.clear();
}

void ExpectUpload(const UploadRecord& u, bool timeSettled)
{
    CalendarWait& wait = g_waits[CalendarKey{u.folder, u.file}];
    ++wait.waiting;
    wait.copyTime = u.copyTime;
    wait.timeSettled = timeSettled;
}

bool AwaitsUploads(const QString& folder, const QString& file, bool failedSoFar)
{
    const auto it = g_waits.find(CalendarKey{folder, file});
    if (it == g_waits.end() || it->waiting == 0)
        return false;
    it->failed = it->failed || failedSoFar;
    return true;
}

std::optional<double> UploadAnswered(const UploadRecord& u, bool ok)
{
    if (u.run != g_run)
        return std::nullopt;
    const auto it = g_waits.find(CalendarKey{u.folder, u.file});
    if (it == g_waits.end() || it->waiting == 0)
        return std::nullopt;
    it->failed = it->failed || !ok;
    if (--it->waiting > 0)
        return std::nullopt;
    if (it->failed)
        return 0.0;
    if (!it->timeSettled)
        return std::nullopt;
    return it->copyTime;
}

} // namespace orrimo
