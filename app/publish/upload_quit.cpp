/*
 * Takes the waiting sessions out of the shared queue and settles their share of the run, since no
 * result will come for them. The counters kept in Globals then tell whether the drop ends the run.
 * The same test, with the mails under the window, tells whether closing must wait.
 */
#include "app/publish/upload_quit.h"

#include "app/publish/calendar_rows.h"
#include "app/publish/ftp_status_receiver.h"
#include "app/publish/upload_dates.h"
#include "app/publish/upload_marks.h"
#include "app/startup/globals.h"
#include "app/window/window1.h"
#include "ftp/ftp_session.h"
#include "platform/mail/smtp_socket.h"

#include <algorithm>

namespace orrimo {

int DropUnstartedUploads(Window1& w)
{
    const std::vector<std::shared_ptr<FTPSessionClass>> unstarted = Globals::uploadQueue.DropWaiting();
    int dropped = 0;
    for (const std::shared_ptr<FTPSessionClass>& session : unstarted) {
        const auto* receiver = dynamic_cast<const FTPStatusClass*>(session->FTPStatusInstance.get());
        // A session without an upload record, or with one from an earlier run, must not lower this
        // run's count.
        if (!receiver || !receiver->uploadRecord() || receiver->uploadRecord()->run != Globals::uploadRun)
            continue;
        const UploadRecord& u = *receiver->uploadRecord();
        ++dropped;
        --Globals::nbpublishcal;
        const std::optional<double> date = UploadDropped(u);
        if (const int r = UploadRecordRow(w, u); r && date)
            SetCalendarUploadTime(w, r, *date);
    }
    // If the other uploads have all answered, no later result can end the run, so it ends here.
    if (dropped > 0 && UploadRunComplete())
        EndUploadRun(w, nullptr);
    return dropped;
}

bool UploadRunBusy(const Window1& w)
{
    if (!UploadRunComplete())
        return true;
    const auto mails = w.findChildren<platform::SMTPSocket*>();
    return std::any_of(mails.begin(), mails.end(), [](const platform::SMTPSocket* m) { return m->IsSending(); });
}

} // namespace orrimo
