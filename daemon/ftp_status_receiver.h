#pragma once
// The daemon's receiver of FTP session results. Every daemon session is one calendar's upload, whose ID is the
// upload name + "_" + the calendar index (from 0); the name and the index are read back by splitting the ID at
// its last "_", so an upload name may itself hold "_".
//
//   success  the outcome flag becomes true, "<name> calendar uploaded" is logged, one upload fewer in flight
//   failure  the outcome flag becomes false; the calendar's stored date becomes the failed-upload date and is
//            written to the preferences file at once (so a later pass delivers the calendar again, also after
//            a reload); "<name> calendar failed to be uploaded" is logged; one upload fewer in flight
//
// A result touches the stored date of calendar i only while the daemon's calendar i is still the calendar the
// upload was started for (the same folder path and file name): a reload in between may have changed the list.
#include "daemon/daemon_globals.h"
#include "ftp/ftp_status.h"

namespace orrimo::daemon {

// What the pass records on a session's receiver when it starts the upload.
struct UploadRecord
{
    int calendar = -1;
    QString folder; // the calendar's folder path and file name then
    QString file;
};

class FTPStatusClass : public ::FTPStatusClass
{
public:
    FTPStatusClass(FTPSessionClass* session, Globals* globals);

    void Error_FTP(const QString& message) override;
    void Progress_FTP(qint64) override {}
    void Successful_FTP(const QString& message) override;
    void Response_FTP(const QString&) override {}
    void Status_FTP(const QString&) override {}

    void SetUploadRecord(const UploadRecord& record) { m_record = record; }

    // The upload name and the calendar index of a session ID ("My_Work_3" -> "My_Work", 3); the index is -1
    // when the text after the last "_" is not a decimal number.
    static void SplitSessionID(const QString& id, QString* name, int* index);

private:
    QString calendarName() const;
    // The calendar index the result applies to, or -1.
    int resultCalendar() const;
    void countResult();

    Globals* m_globals;
    UploadRecord m_record;
};

// Makes every FTP session of this program report to a daemon receiver working on `globals`.
void RegisterDaemonFTPStatusFactory(Globals* globals);

} // namespace orrimo::daemon
