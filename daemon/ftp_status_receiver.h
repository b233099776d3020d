#pragma once
// The daemon's receiver of FTP session results. Every daemon session is one calendar's upload, whose ID is the
// upload name + "_" + the calendar index (from 0); the name and the index are read back by splitting the ID at
// its last "_", so an upload name may itself hold "_".
//
//   success  the outcome flag becomes true, "<name> calendar uploaded" is logged, one upload fewer in flight
//   failure  the outcome flag becomes false, "<name> calendar failed to be uploaded" is logged, one upload fewer
//            in flight
//   failure before its session started (its remote file's lock could not be taken, daemon/remote_file_gate.h):
//            as a failure, but "<name> calendar failed to be uploaded: <reason>" is logged and the outcome flag,
//            which tells of the network, stays as it was
//   dropped before its session started (another program held that lock): nothing is logged and the outcome flag
//            stays as it was; one upload fewer in flight, and it leaves no date to store (the calendar stays due)
//
// Whatever the answer, the upload's remote file is free again, and when it was the calendar's last upload still
// waiting, the calendar's stored date is set (daemon/uploads_in_flight.h): its copy time when every upload of it
// succeeded, the failed-upload date when one failed, so that a later pass delivers it again. The dates are written to
// the preferences file when this was its pass's last upload waiting, otherwise at the watcher's next tick. When a quit
// is pending and nothing is in flight any more, the daemon ends (daemon/soft_quit.h).
//
// A result touches the stored date of calendar i only while the daemon's calendar i is still the calendar the
// upload was started for (the same folder path and file name): a reload in between may have changed the list.
#include "daemon/daemon_globals.h"
#include "daemon/uploads_in_flight.h"
#include "ftp/ftp_status.h"

namespace orrimo::daemon {

class FTPStatusClass : public ::FTPStatusClass
{
public:
    FTPStatusClass(FTPSessionClass* session, Globals* globals);

    void Error_FTP(const QString& message) override;
    void Progress_FTP(qint64) override {}
    void Successful_FTP(const QString& message) override;
    void Response_FTP(const QString&) override {}
    void Status_FTP(const QString&) override {}
    bool ReadsTranscript() const override { return false; }

    void SetUploadRecord(const UploadRecord& record) { m_record = record; }
    // The upload was dropped before it started (a quit): no longer in flight, its remote file free, and its
    // calendar's date as it was unless another of its uploads failed. Nothing is logged; no result follows.
    void Dropped();

    // The upload's answers when its session never started (daemon/remote_file_gate.h): its remote file's lock could
    // not be taken (logged with `reason`), or another program held it (as Dropped, then the daemon ends when a quit
    // waits for nothing else).
    void FailedBeforeStart(const QString& reason);
    void DroppedBeforeStart();

    // The upload name and the calendar index of a session ID ("My_Work_3" -> "My_Work", 3); the index is -1
    // when the text after the last "_" is not a decimal number.
    static void SplitSessionID(const QString& id, QString* name, int* index);

private:
    QString calendarName() const;
    // The calendar index the result applies to, or -1.
    int resultCalendar() const;
    void result(bool ok);
    // What follows an upload's end (answered or dropped): its calendar's date, one fewer in flight, the dates saved
    // when its pass has no upload waiting any more.
    void settled(const UploadAnswer& answer);

    Globals* m_globals;
    UploadRecord m_record;
    bool m_settled = false;
};

// Makes every FTP session of this program report to a daemon receiver working on `globals`.
void RegisterDaemonFTPStatusFactory(Globals* globals);

} // namespace orrimo::daemon
