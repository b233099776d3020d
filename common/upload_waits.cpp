/*
 * Counts, per calendar, the uploads still unanswered and folds their outcomes into one entry,
 * which the last answer removes and turns into a date to store or into nothing. Expect has to come
 * before the answer of its upload, because an answer that finds no entry is ignored. A failure
 * outranks an unsettled time, and neither mark is taken back while the entry lives.
 */
#include "common/upload_waits.h"

void CalendarUploadWaits::Expect(const QString& folder, const QString& file, double copyTime, bool timeSettled,
                                 const platform::FileIdentity& source)
{
    Wait& wait = m_waits[Key{folder, file}];
    // The entry may already exist with nothing waiting, made by NotAllStarted; its cleared
    // timeSettled is left alone.
    if (wait.waiting == 0) {
        wait.copyTime = copyTime;
        wait.source = source;
    } else if (wait.copyTime != copyTime || wait.source != source) {
        wait.timeSettled = false; // the published copies differ: no one file stands for them all
    }
    wait.timeSettled = wait.timeSettled && timeSettled;
    ++wait.waiting;
}

bool CalendarUploadWaits::Awaits(const QString& folder, const QString& file, bool failedSoFar)
{
    if (!Waits(folder, file))
        return false;
    if (failedSoFar)
        Failed(folder, file);
    return true;
}

bool CalendarUploadWaits::Waits(const QString& folder, const QString& file) const
{
    const auto it = m_waits.find(Key{folder, file});
    return it != m_waits.end() && it->waiting > 0;
}

void CalendarUploadWaits::Failed(const QString& folder, const QString& file)
{
    // A lookup with find adds no entry for a calendar that has none.
    const auto it = m_waits.find(Key{folder, file});
    if (it != m_waits.end())
        it->failed = true;
}

void CalendarUploadWaits::NotAllStarted(const QString& folder, const QString& file)
{
    m_waits[Key{folder, file}].timeSettled = false; // kept by the uploads expected later in the run or pass
}

std::optional<CalendarUploadsAnswered> CalendarUploadWaits::Answered(const QString& folder, const QString& file,
                                                                     bool ok, double failedDate)
{
    const auto it = m_waits.find(Key{folder, file});
    if (it == m_waits.end())
        return std::nullopt;
    it->failed = it->failed || !ok;
    if (--it->waiting > 0)
        return std::nullopt;
    // Copied out first, as erase invalidates the iterator.
    const Wait done = *it;
    m_waits.erase(it);
    // Results ok, failed, ok give nothing twice, then failedDate on the third.
    if (done.failed)
        return CalendarUploadsAnswered{failedDate, std::nullopt};
    if (!done.timeSettled)
        return std::nullopt;
    return CalendarUploadsAnswered{done.copyTime, done.source};
}

std::optional<CalendarUploadsAnswered> CalendarUploadWaits::Dropped(const QString& folder, const QString& file,
                                                                    double failedDate)
{
    const auto it = m_waits.find(Key{folder, file});
    if (it == m_waits.end())
        return std::nullopt;
    // The drop is answered as a success, so only this mark holds the copy time back.
    it->timeSettled = false;
    return Answered(folder, file, true, failedDate);
}
