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
    if (record.pass)
        ++record.pass->waiting;
    g.uploadWaits.Expect(record.folder, record.file, copyTime, timeSettled, source);
    ++g.fichierencours;
    if (auto* receiver = dynamic_cast<FTPStatusClass*>(session.FTPStatusInstance.get()))
        receiver->SetUploadRecord(record);
}

namespace {

// The upload no longer writes its remote file nor waits in its pass; `answered` is what its calendar's waits say.
UploadAnswer settle(Globals& g, const UploadRecord& record,
                    const std::function<std::optional<CalendarUploadsAnswered>()>& answered)
{
    UploadAnswer answer;
    if (!record.awaited)
        return answer;
    const auto written = g.remoteWrites.find(record.remoteFile);
    if (written != g.remoteWrites.end() && --written->second <= 0)
        g.remoteWrites.erase(written);
    if (record.pass && record.pass->waiting > 0) {
        answer.passAnswered = --record.pass->waiting == 0;
        record.pass->answered.insert(record.calendar);
    }
    if (const std::optional<CalendarUploadsAnswered> calendar = answered()) {
        answer.date = calendar->date;
        answer.delivered = calendar->delivered;
    }
    return answer;
}

} // namespace

UploadAnswer SettleUpload(Globals& g, const UploadRecord& record, bool ok)
{
    return settle(g, record,
                  [&] { return g.uploadWaits.Answered(record.folder, record.file, ok, double(g.dt.TotalSeconds())); });
}

UploadAnswer SettleDroppedUpload(Globals& g, const UploadRecord& record)
{
    return settle(g, record,
                  [&] { return g.uploadWaits.Dropped(record.folder, record.file, double(g.dt.TotalSeconds())); });
}

} // namespace orrimo::daemon
