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
    if (index < 0 || index >= g.nbcalendrier() || index != m_record.calendar)
        return -1;
    const DaemonCalendar& c = g.calendars[size_t(index)];
    if (c.pathIcalFile != m_record.folder || c.icalfile != m_record.file)
        return -1;
    return index;
}

void FTPStatusClass::result(Outcome outcome, const QString& reason)
{
    Globals& g = *m_globals;
    const bool ok = outcome == Outcome::Succeeded;
    if (outcome == Outcome::Succeeded || outcome == Outcome::Failed)
        g.networkavailable = ok; // a session that never started says nothing of the network
    UploadAnswer answer;
    if (!std::exchange(m_settled, true))
        answer = outcome == Outcome::Dropped ? SettleDroppedUpload(g, m_record) : SettleUpload(g, m_record, ok);
    if (answer.date) {
        if (const int i = resultCalendar(); i >= 0) {
            SetStoredDate(g, i, *answer.date);
            if (answer.delivered)
                g.copiedSources.Record(m_record.folder, m_record.file, *answer.delivered);
            g.resultDatesUnsaved = true;
        }
    }
    if (g.fichierencours > 0)
        --g.fichierencours;
    // Written before the line is logged, so that whoever reads the log finds the file up to date.
    if (g.resultDatesUnsaved && (answer.passAnswered || g.fichierencours == 0)) {
        g.resultDatesUnsaved = false;
        SaveUploadDates(g);
    }
    if (outcome == Outcome::Succeeded)
        LogJob(g, calendarName() + QStringLiteral(" calendar uploaded"));
    else if (outcome == Outcome::Failed)
        LogJob(g, calendarName() + QStringLiteral(" calendar failed to be uploaded"));
    else if (outcome == Outcome::FailedBeforeStart)
        LogJob(g, calendarName() + QStringLiteral(" calendar failed to be uploaded: ") + reason);
    EndIfQuitReady(g);
}

void FTPStatusClass::Successful_FTP(const QString&)
{
    result(Outcome::Succeeded);
}

void FTPStatusClass::Error_FTP(const QString&)
{
    result(Outcome::Failed);
}

void FTPStatusClass::FailedBeforeStart(const QString& reason)
{
    result(Outcome::FailedBeforeStart, reason);
}

void FTPStatusClass::DroppedBeforeStart()
{
    result(Outcome::Dropped);
}

void RegisterDaemonFTPStatusFactory(Globals* globals)
{
    SetFTPStatusFactory([globals](FTPSessionClass* session) -> std::unique_ptr<::FTPStatusClass> {
        return std::make_unique<FTPStatusClass>(session, globals);
    });
}

} // namespace orrimo::daemon
