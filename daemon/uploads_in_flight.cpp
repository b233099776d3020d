/*
 * Enters each upload in the shared counts and maps before its session starts, and takes it out
 * again when it answers or is dropped. Both exits go through settle() and differ only in the
 * uploadWaits call they hand it. The count in flight is raised here but not lowered here.
 */
#include "daemon/uploads_in_flight.h"

#include "common/remote_file_lock.h"
#include "daemon/ftp_status_receiver.h"
#include "ftp/ftp_session.h"

#include <functional>

namespace orrimo::daemon {

void ExpectUploadResult(Globals& g, FTPSessionClass& session, UploadRecord record, double copyTime, bool timeSettled,
                        const platform::FileIdentity& source)
{
    record.remoteFile = UploadRemoteFileKey(session);
    record.awaited = true;
    ++g.remoteWrites[record.remoteFile];
    g.uploadCopies.Sending(record.copyPath);
    if (record.pass)
        ++record.pass->waiting;
    g.uploadWaits.Expect(record.folder, record.file, copyTime, timeSettled, source);
    ++g.fichierencours;
    if (auto* receiver = dynamic_cast<FTPStatusClass*>(session.FTPStatusInstance.get()))
        receiver->SetUploadRecord(record);
}

namespace {

// The bookkeeping of an upload that answered or was dropped; `answered` settles its calendar's date.
template <class Answered> UploadAnswer settle(Globals& g, const UploadRecord& record, Answered answered)
{
    UploadAnswer answer;
    // A record that did not pass through ExpectUploadResult raised no counts, so it must lower
    // none.
    if (!record.awaited)
        return answer;
    const auto written = g.remoteWrites.find(record.remoteFile);
    // With two uploads of one remote file the count is 2: the first answer leaves 1, the second
    // erases the key. A pass takes the mere presence of a key as busy, so none may stay at 0.
    if (written != g.remoteWrites.end() && --written->second <= 0)
        g.remoteWrites.erase(written);
    g.uploadCopies.Sent(record.copyPath);
    if (record.pass && record.pass->waiting > 0) {
        answer.passAnswered = --record.pass->waiting == 0;
        record.pass->answered.insert(record.calendar);
    }
    // Empty while other uploads of the calendar still wait; the answer then carries no date.
    if (const std::optional<CalendarUploadsAnswered> done = answered()) {
        answer.date = done->date;
        answer.delivered = done->delivered;
    }
    return answer;
}

} // namespace

UploadAnswer SettleUpload(Globals& g, const UploadRecord& record, bool ok)
{
    const double failed = double(g.dt.TotalSeconds());
    return settle(g, record, [&] { return g.uploadWaits.Answered(record.folder, record.file, ok, failed); });
}

UploadAnswer SettleDroppedUpload(Globals& g, const UploadRecord& record)
{
    const double failed = double(g.dt.TotalSeconds());
    return settle(g, record, [&] { return g.uploadWaits.Dropped(record.folder, record.file, failed); });
}

} // namespace orrimo::daemon
