#pragma once
// The upload dates that wait for FTP results, calendar by calendar (a calendar is its folder path and file name).
// A calendar's upload date says that every published copy of it holds its file as of that time, so it is set only
// once every upload handed over for it has answered: its copy time when all succeeded, the caller's failure date
// when any failed (a failed Local-mode copy of it counts as one). Until then the stored date stays as it was.
// Uploads of one calendar made from copies of different files or times, or from a copy whose time may not be stored
// (the file changed during its copy or within the second of it), leave no time to store: the calendar stays due.
// When a date is stored from uploads that all succeeded, the file their copy was made from is the one the calendar
// now holds on every server; its next change is measured against that file (common/copied_sources.h).
//
// One account covers one run or pass: the main application keeps one for an "Upload All" run; the daemon one for
// each of its passes, whose uploads may still be answering when the next pass starts (daemon/pass_upload_dates.h).
#include "platform/files/file_times.h"

#include <QHash>
#include <QString>
#include <optional>
#include <utility>

// What a calendar's last upload result leaves: the date to store and, when every upload succeeded, the file their
// copy was made from.
struct CalendarUploadsAnswered
{
    double date = 0;
    std::optional<platform::FileIdentity> delivered;
};

class CalendarUploadWaits
{
public:
    // One more upload of the calendar waits for its result; its copy was made from `source`, the file at `copyTime`,
    // a time that may be stored when `timeSettled`.
    void Expect(const QString& folder, const QString& file, double copyTime, bool timeSettled,
                const platform::FileIdentity& source);

    // Whether uploads of the calendar still wait for their results. When they do, `failedSoFar` (a Local-mode
    // copy of it failed) counts as one of their failures.
    bool Awaits(const QString& folder, const QString& file, bool failedSoFar);
    bool Waits(const QString& folder, const QString& file) const;

    // A delivery of the calendar failed elsewhere (a Local-mode copy, another pass's upload): when uploads of it
    // wait, it counts as one of their failures.
    void Failed(const QString& folder, const QString& file);

    // The run or pass did not start every upload the calendar needed (another upload still writes that remote
    // file, another program holds its lock): its uploads leave no time to store, before or after this call, and
    // the calendar stays due, unless one of them fails (then the failure date).
    void NotAllStarted(const QString& folder, const QString& file);

    // Records one result. When it was the calendar's last upload still waiting: `failedDate` when any failed, the
    // copy time and the copy's file when all succeeded and that time may be stored. Nothing otherwise, and nothing
    // for a calendar with no upload waiting.
    std::optional<CalendarUploadsAnswered> Answered(const QString& folder, const QString& file, bool ok,
                                                    double failedDate);

    // One upload of the calendar was dropped before it started: it answers as an upload that leaves no time to store,
    // so the calendar keeps its date (and stays due), unless another of its uploads failed (then `failedDate`).
    std::optional<CalendarUploadsAnswered> Dropped(const QString& folder, const QString& file, double failedDate);

    // Forgets every calendar.
    void Clear() { m_waits.clear(); }

private:
    struct Wait
    {
        int waiting = 0;
        bool failed = false;
        bool timeSettled = true;
        double copyTime = 0;
        platform::FileIdentity source;
    };
    using Key = std::pair<QString, QString>;

    QHash<Key, Wait> m_waits;
};
