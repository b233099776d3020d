#include "daemon/uploads_in_flight.h"

#include "common/remote_file_lock.h"
#include "daemon/ftp_status_receiver.h"
#include "ftp/ftp_session.h"

namespace orrimo::daemon {

void ExpectUploadResult(Globals& g, FTPSessionClass& session, UploadRecord record, double copyTime, bool timeSettled,
                        const platform::FileIdentity& source)
{
    record.remoteFile = UploadRemoteFileKey(session);
    record.awaited = true;
    ++g.remoteWrites[record.remoteFile];
    g.uploadCopies.Sending(record.copyPath);
    record.upload = g.uploadDates.Started(record.pass, record.folder, record.file, record.remoteFile, copyTime,
                                          timeSettled, source);
    ++g.fichierencours;
    if (auto* receiver = dynamic_cast<FTPStatusClass*>(session.FTPStatusInstance.get()))
        receiver->SetUploadRecord(record);
}

namespace {

// The bookkeeping of an upload that answered or was dropped.
UploadAnswer settle(Globals& g, const UploadRecord& record, PassUploadDates::End end)
{
    UploadAnswer answer;
    if (!record.awaited)
        return answer;
    const auto written = g.remoteWrites.find(record.remoteFile);
    if (written != g.remoteWrites.end() && --written->second <= 0)
        g.remoteWrites.erase(written);
    g.uploadCopies.Sent(record.copyPath);
    const PassUploadDates::Answer answered = g.uploadDates.Answered(record.upload, end, double(g.dt.TotalSeconds()));
    answer.passAnswered = answered.passAnswered;
    if (answered.date) {
        answer.date = answered.date->date;
        answer.delivered = answered.date->delivered;
    }
    return answer;
}

} // namespace

UploadAnswer SettleUpload(Globals& g, const UploadRecord& record, bool ok)
{
    return settle(g, record, ok ? PassUploadDates::End::Succeeded : PassUploadDates::End::Failed);
}

UploadAnswer SettleDroppedUpload(Globals& g, const UploadRecord& record)
{
    return settle(g, record, PassUploadDates::End::Dropped);
}

} // namespace orrimo::daemon
