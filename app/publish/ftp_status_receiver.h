#pragma once
// The main application's receiver of FTP session results. It knows a session's caller only by the session's ID
// and reaches the window through Globals::windencours:
//
//   "Upload_<c>_<r>"        an "Upload All" upload: result marks, counters, the run's end, then log-off
//   "Setup", "Setup1"       viewer configuration uploads: the Setup tab's message line (no log-off)
//   "Logon_Del_folder"      chained: becomes "EndSessionDel_folder" and removes the folder
//   "Logon_Add_folder"      chained: becomes "Makedir_Add_folder" and makes the folder
//   "Del_folder", "EndSessionDel_folder"   folder deleted: path field reset, the folder listed again
//   "Browse_server", "Remove_Browse_server"   listings: the latest one fills its list, a stale one is dropped
//   "Del_file"              calendars deleted (or not): the remove list is listed again
//   "Install"               the viewer install: the session is dropped
//   "Logoff"                the closing log-off: the session is dropped
//
// After a result the receiver sets the ID to "Logoff" and logs the session off, so whatever the session reports
// next is the log-off's result. Dropping the session clears `Session`; every later report is then ignored.
// A receiver does not own its session: the session owns the receiver, and a running command keeps the session
// alive until it has reported its end.
#include "app/publish/upload_marks.h"
#include "ftp/ftp_status.h"

#include <memory>
#include <optional>

namespace orrimo {

class Window1;

class FTPStatusClass : public ::FTPStatusClass
{
public:
    explicit FTPStatusClass(FTPSessionClass* session);

    qint32 grandtotalbytes = 0;
    qint32 totalbytes = 0;

    void Error_FTP(const QString& message) override;
    void Progress_FTP(qint64 bytes) override;
    void Successful_FTP(const QString& message) override;
    void Response_FTP(const QString&) override {}
    void Status_FTP(const QString&) override {}
    bool ReadsTranscript() const override { return false; }
    static QString FormatBytes(qint32 bytes);

    // Set by "Upload All" when it queues the session: the calendar and configuration the result belongs to.
    void SetUploadRecord(const UploadRecord& record) { m_upload = record; }
    const std::optional<UploadRecord>& uploadRecord() const { return m_upload; }

    // Set by a browser when it starts a listing: its number, and the configuration listed (-1 for the Configs
    // tab's fields). Only the latest listing of a list fills it.
    struct ListingRecord
    {
        int number = 0;
        int config = -1;
    };
    void SetListingRecord(const ListingRecord& record) { m_listing = record; }

private:
    void handleSuccess(const QString& id);
    void handleError(const QString& id, const QString& message);
    void uploadResult(Window1& w, bool ok, const QString& message);
    void folderDeletionResult(Window1& w);
    void configsMessage(Window1& w, const QString& id, const QString& message);
    bool staleListing(bool removeList) const;
    void logOff();
    void drop() { Session = nullptr; }

    std::optional<UploadRecord> m_upload;
    std::optional<ListingRecord> m_listing;
};

// Registers this receiver as the one every FTP session of the main application creates.
void RegisterFTPStatusFactory();

} // namespace orrimo
