#pragma once
// The calendars' upload dates across the daemon's passes, which overlap: a pass may start while uploads that earlier
// passes handed over still run or wait in the queue. Each pass keeps its own account of the calendars it publishes
// by FTP (common/upload_waits.h) and settles a calendar once the uploads that count for it have all answered,
// whatever uploads of it later passes have started meanwhile, so that a long queue never keeps a calendar undated.
// What counts for a pass:
//   - the uploads it handed over;
//   - an upload it held back because an earlier pass still writes that remote file from a copy of the same file
//     (the same identity, platform/files/file_times.h): the last upload handed over for a remote file leaves the
//     server with its copy, which is the one this pass would have sent, so that upload's answer settles this pass
//     too;
//   - an upload it did not send because an earlier pass that still waits for the calendar counts an upload that has
//     already written a copy of the same file whole to that remote file, and none was handed over for it since:
//     sending it again would only put the server's whole copy at risk, so that upload counts as this pass's own,
//     answered with its success.
// A pass that did not start every upload a calendar needed (a remote file still written from another copy, a lock
// another program holds, an upload dropped before it started) stores no copy time for it: it keeps its date and stays
// due, unless one of those uploads failed (the failed-upload date).
// A failure (an upload's, a Local-mode copy's) counts in every account still open for that calendar, whichever pass
// started the upload: no pass's copy time hides a failure that came after that pass started. When one answer settles
// several passes, the newest pass's date is the calendar's.
// A copy time is never given out while an upload of that same copy (any pass's, to any server) still writes or waits
// to start: a date settled meanwhile waits for it, and is given once those uploads have answered or were dropped,
// unless one of them failed (the failed-upload date) or a later settlement of the calendar came first. So a daemon
// ended at any moment leaves a stored copy time only where every server holds that copy whole.
// An upload may answer while its pass still hands over the others (dropped or failed as its session was about to
// start): a pass settles no calendar before it has handed over every upload, so that such an answer never dates a
// calendar whose other uploads are still to come.
#include "common/upload_waits.h"

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace orrimo::daemon {

class PassUploadDates
{
public:
    using Pass = quint64;   // a pass's number, from 1
    using Upload = quint64; // an upload's number, from 1

    enum class End {
        Succeeded,
        Failed,
        Dropped // ended without starting: it delivered nothing
    };

    // A calendar (folder path, file name) whose date a pass settled, and that date.
    struct Settled
    {
        QString folder;
        QString file;
        CalendarUploadsAnswered date;
    };

    struct Answer
    {
        // The calendar's date, when the answer settled a pass's account of it and a date is to be stored; with the
        // file the copy was made from when every upload counted succeeded.
        std::optional<CalendarUploadsAnswered> date;
        bool passAnswered = false; // the last upload a pass waited for has answered
    };

    // A new pass.
    Pass BeginPass();

    // Pass `pass` hands over an upload of the calendar (folder path, file name) that writes `remoteFile`, from a copy
    // of `source`, the file at `copyTime`, a time that may be stored when `timeSettled`. Returns its number.
    Upload Started(Pass pass, const QString& folder, const QString& file, const QString& remoteFile, double copyTime,
                   bool timeSettled, const platform::FileIdentity& source);

    // Pass `pass` holds back an upload of the calendar from a copy of `source`, since an earlier pass still writes
    // `remoteFile`. When the last upload handed over for that file is of this calendar, from a copy of the same file,
    // it counts for this pass too and this returns true; otherwise the pass did not start every upload the calendar
    // needed (as NotStarted).
    bool HeldBack(Pass pass, const QString& folder, const QString& file, const QString& remoteFile,
                  const platform::FileIdentity& source);

    // Pass `pass` would write `remoteFile`, which no upload writes now, from a copy of `source`. When the last upload
    // handed over for that file is of this calendar, from a copy of the same file, succeeded, and counts for an
    // earlier pass that still waits for uploads of the calendar, it counts for this pass too, as answered, and this
    // returns true: the server holds that copy whole and nothing is to be sent.
    bool Delivered(Pass pass, const QString& folder, const QString& file, const QString& remoteFile,
                   const platform::FileIdentity& source);

    // Pass `pass` started no upload that the calendar needed (another program holds the remote file's lock).
    void NotStarted(Pass pass, const QString& folder, const QString& file);

    // A Local-mode copy of the calendar failed: it counts as a failure in every account still waiting for it.
    void Failed(const QString& folder, const QString& file);

    // Whether any pass still waits for uploads of the calendar.
    bool Awaits(const QString& folder, const QString& file) const;

    // Pass `pass` has handed over every upload it starts: the calendars whose uploads for it have all answered
    // meanwhile, with the dates to store (`failedDate` when one failed).
    std::vector<Settled> EndPass(Pass pass, double failedDate);

    // One upload ended; nothing for an upload not handed over (or already answered).
    Answer Answered(Upload upload, End end, double failedDate);

    // The passes whose accounts are kept: those still handing over or waiting for an upload.
    int PassesKept() const { return int(m_passes.size()); }

private:
    using Key = std::pair<QString, QString>;
    struct PassAccount
    {
        CalendarUploadWaits dates;
        int waiting = 0; // uploads counting for it without an answer
        bool ended = false;
        // The calendars it hands over uploads for, until it ends: each holds one more wait in `dates`, so that
        // none is settled before the pass has handed over all of its uploads.
        std::set<Key> handing;
    };
    struct UploadState
    {
        QString folder;
        QString file;
        QString remoteFile;
        double copyTime = 0;
        bool timeSettled = true;
        platform::FileIdentity source;
        std::vector<Pass> passes; // the pass that handed it over, then those it counts for too, oldest first
    };

    // Pass `pass` hands over uploads of the calendar, copied from `source` at `copyTime`.
    PassAccount& handing(Pass pass, const QString& folder, const QString& file, double copyTime, bool timeSettled,
                         const platform::FileIdentity& source);
    void count(Pass pass, const UploadState& upload);
    // What a settlement of the calendar gives out now: nothing while an upload of the same copy still waits (the date
    // is kept until it answers).
    std::optional<CalendarUploadsAnswered> giveOut(const Key& calendar,
                                                   const std::optional<CalendarUploadsAnswered>& date);
    bool sameCopyWaits(const Key& calendar, const platform::FileIdentity& source) const;
    void forgetWaitingCopy(const UploadState& upload);
    void forgetSettledDeliveries();

    // A date settled while an upload of its copy still waited.
    struct Kept
    {
        CalendarUploadsAnswered date;
        bool failed = false; // a delivery of the calendar failed since
    };

    Pass m_lastPass = 0;
    Upload m_lastUpload = 0;
    std::map<Pass, PassAccount> m_passes;
    std::map<Upload, UploadState> m_uploads;
    // calendar -> the copies its uploads in m_uploads were made from, one per upload: what sameCopyWaits looks
    // through, a few entries (one per server and pass), however many calendars the passes hold
    QHash<Key, std::vector<platform::FileIdentity>> m_waitingCopies;
    std::map<QString, Upload> m_lastWriter; // remote file -> the last upload handed over for it, while it waits
    // remote file -> its last upload, which succeeded, while no other was handed over for it and a pass it counts
    // for is kept
    std::map<QString, UploadState> m_delivered;
    std::map<Key, Kept> m_kept;
};

} // namespace orrimo::daemon
