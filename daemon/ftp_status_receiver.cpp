/*
 * Turns the end of each FTP session into the daemon's bookkeeping. Every way an upload can end
 * first settles its record, then passes the answer on to one shared step that sets the calendar's
 * date, lowers the count of uploads in flight and saves the dates when due. The log line, where
 * there is one, and the check for a pending quit come after that, so a daemon that ends here has
 * already tried to save.
 */
#include "daemon/ftp_status_receiver.h"

#include "daemon/daemon_log.h"
#include "daemon/date_store.h"
#include "daemon/soft_quit.h"
#include "ftp/ftp_session.h"

#include <utility>

namespace orrimo::daemon {

FTPStatusClass::FTPStatusClass(FTPSessionClass* session, Globals* globals) : m_globals(globals)
{
    Session = session;
}

void FTPStatusClass::SplitSessionID(const QString& id, QString* name, int* index)
{
    const qsizetype at = id.lastIndexOf(QLatin1Char('_'));
    *name = at < 0 ? id : id.left(at);
    *index = -1;
    if (at < 0)
        return;
    const QString digits = id.mid(at + 1);
    bool ok = false;
    const int value = digits.toInt(&ok);
    // toInt also accepts a sign or leading spaces, so the first character is checked as well:
    // "Work_+3" gives -1, not 3.
    if (ok && value >= 0 && !digits.isEmpty() && digits.front().isDigit())
        *index = value;
}

QString FTPStatusClass::calendarName() const
{
    QString name;
    int index = -1;
    SplitSessionID(Session ? Session->ID : QString(), &name, &index);
    return name;
}

int FTPStatusClass::resultCalendar() const
{
    QString name;
    int index = -1;
    SplitSessionID(Session ? Session->ID : QString(), &name, &index);
    const Globals& g = *m_globals;
    // The index must lie in the present list before it is used as a subscript, and must agree with
    // the record the upload was started with.
    if (index < 0 || index >= g.nbcalendrier() || index != m_record.calendar)
        return -1;
    const DaemonCalendar& c = g.calendars[size_t(index)];
    if (c.pathIcalFile != m_record.folder || c.icalfile != m_record.file)
        return -1;
    return index;
}

void FTPStatusClass::result(bool ok)
{
    Globals& g = *m_globals;
    g.networkavailable = ok;
    UploadAnswer answer;
    // The flag is set by the first end, so the record is settled once; a later call carries an
    // empty answer, which sets no date.
    if (!std::exchange(m_settled, true))
        answer = SettleUpload(g, m_record, ok);
    settled(answer);
    LogJob(g, calendarName() +
                  (ok ? QStringLiteral(" calendar uploaded") : QStringLiteral(" calendar failed to be uploaded")));
    EndIfQuitReady(g);
}

void FTPStatusClass::Dropped()
{
    if (std::exchange(m_settled, true))
        return;
    settled(SettleDroppedUpload(*m_globals, m_record));
}

void FTPStatusClass::FailedBeforeStart(const QString& reason)
{
    Globals& g = *m_globals; // the outcome flag stays: a session that never started says nothing of the network
    UploadAnswer answer;
    if (!std::exchange(m_settled, true))
        answer = SettleUpload(g, m_record, false);
    settled(answer);
    LogJob(g, calendarName() + QStringLiteral(" calendar failed to be uploaded: ") + reason);
    EndIfQuitReady(g);
}

void FTPStatusClass::DroppedBeforeStart()
{
    Dropped();
    EndIfQuitReady(*m_globals);
}

void FTPStatusClass::settled(const UploadAnswer& answer)
{
    Globals& g = *m_globals;
    if (answer.date) {
        if (const int i = resultCalendar(); i >= 0) {
            SetStoredDate(g, i, *answer.date);
            // A failed-upload date comes without a delivered file, so nothing is recorded as
            // copied for it.
            if (answer.delivered)
                g.copiedSources.Record(m_record.folder, m_record.file, *answer.delivered);
            g.resultDatesUnsaved = true;
        }
    }
    if (g.fichierencours > 0)
        --g.fichierencours;
    // Written before the line is logged, so that whoever reads the log finds the file up to date.
    if (g.resultDatesUnsaved && (answer.passAnswered || g.fichierencours == 0)) {
        // Clearing the flag loses no date when the save fails: SaveUploadDates keeps the dates
        // marked, and its next call tries them again.
        g.resultDatesUnsaved = false;
        SaveUploadDates(g);
    }
}

void FTPStatusClass::Successful_FTP(const QString&)
{
    result(true);
}

void FTPStatusClass::Error_FTP(const QString&)
{
    result(false);
}

void RegisterDaemonFTPStatusFactory(Globals* globals)
{
    // The factory keeps the bare pointer and hands it to each receiver, so the globals must
    // outlive them.
    SetFTPStatusFactory([globals](FTPSessionClass* session) -> std::unique_ptr<::FTPStatusClass> {
        return std::make_unique<FTPStatusClass>(session, globals);
    });
}

} // namespace orrimo::daemon
