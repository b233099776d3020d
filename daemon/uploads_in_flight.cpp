#include "daemon/uploads_in_flight.h"

#include "daemon/ftp_status_receiver.h"
#include "ftp/ftp_session.h"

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

UploadAnswer SettleUpload(Globals& g, const UploadRecord& record, bool ok)
{
    UploadAnswer answer;
    if (!record.awaited)
        return answer;
    const auto written = g.remoteWrites.find(record.remoteFile);
    if (written != g.remoteWrites.end() && --written->second <= 0)
        g.remoteWrites.erase(written);
    if (record.pass && record.pass->waiting > 0)
        answer.passAnswered = --record.pass->waiting == 0;
    if (const auto answered = g.uploadWaits.Answered(record.folder, record.file, ok, double(g.dt.TotalSeconds()))) {
        answer.date = answered->date;
        answer.delivered = answered->delivered;
    }
    return answer;
}

} // namespace orrimo::daemon
