#include "daemon/ftp_status_receiver.h"

#include "daemon/daemon_log.h"
#include "daemon/date_store.h"
#include "ftp/ftp_session.h"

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

void FTPStatusClass::countResult()
{
    if (m_globals->fichierencours > 0)
        --m_globals->fichierencours;
}

void FTPStatusClass::Successful_FTP(const QString&)
{
    m_globals->networkavailable = true;
    LogJob(*m_globals, calendarName() + QStringLiteral(" calendar uploaded"));
    countResult();
}

void FTPStatusClass::Error_FTP(const QString&)
{
    Globals& g = *m_globals;
    g.networkavailable = false;
    const int i = resultCalendar();
    if (i >= 0) {
        SetStoredDate(g, i, double(g.dt.TotalSeconds()));
        SaveUploadDates(g);
    }
    LogJob(g, calendarName() + QStringLiteral(" calendar failed to be uploaded"));
    countResult();
}

void RegisterDaemonFTPStatusFactory(Globals* globals)
{
    SetFTPStatusFactory([globals](FTPSessionClass* session) -> std::unique_ptr<::FTPStatusClass> {
        return std::make_unique<FTPStatusClass>(session, globals);
    });
}

} // namespace orrimo::daemon
