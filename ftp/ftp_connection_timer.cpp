#include "ftp/ftp_connection_timer.h"

#include "ftp/ftp_data_socket.h"
#include "ftp/ftp_session.h"

FTPConnectionTimer::FTPConnectionTimer(FTPSessionClass* session) : Session(session)
{
    connect(this, &Timer::Action, this, &FTPConnectionTimer::Event_Action);
}

void FTPConnectionTimer::Event_Action()
{
    setMode(ModeOff);
    if (!Session || Session->ConnectionTimer != this)
        return;
    auto guard = Session->weak_from_this().lock();
    if (Session->DataSocket && Session->DataSocket->OutputMovedSinceMark())
        return Session->ResetConnectionTimer(); // the link is slow, not idle
    if (Session->GetCurrentFTPStep().compare("QUIT", Qt::CaseInsensitive) == 0)
        return Session->EndUnansweredQuit(); // the job was done before QUIT; a silent server does not undo it
    Session->EndFTPSession("Error: The connection timed out. Ending session.");
}
