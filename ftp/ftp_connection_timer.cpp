/*
 * Measures a session's idle time in single shots, each of which restarts the countdown, waits out
 * what is left or ends the session.
 */
#include "ftp/ftp_connection_timer.h"

#include "ftp/ftp_data_socket.h"
#include "ftp/ftp_session.h"

#include <QtGlobal>

FTPConnectionTimer::FTPConnectionTimer(FTPSessionClass* session) : Session(session)
{
    connect(this, &Timer::Action, this, &FTPConnectionTimer::Event_Action);
}

void FTPConnectionTimer::Start(int periodMs, bool uploadOnItsWay)
{
    m_end = platform::Microseconds() + periodMs * 1000.0;
    // With a 30000 ms time-out and an upload on its way, the first look comes after 1000 ms, while
    // m_end keeps the full 30 seconds.
    setPeriod(uploadOnItsWay ? qMin(periodMs, kLookMs) : periodMs);
    setMode(ModeSingle);
}

void FTPConnectionTimer::Event_Action()
{
    setMode(ModeOff);
    if (!Session || Session->ConnectionTimer != this)
        return;
    auto guard = Session->weak_from_this().lock();
    // Tested before the deadline, so output that moved counts even when the time is up.
    if (Session->DataSocket && Session->DataSocket->OutputMovedSinceMark())
        return Session->ResetConnectionTimer(); // the link is slow, not idle
    const double leftMs = (m_end - platform::Microseconds()) / 1000.0;
    // Less than 1 ms left counts as run out, as the cast below would make it a period of 0.
    if (leftMs >= 1) {
        setPeriod(static_cast<int>(qMin(leftMs, double(kLookMs)))); // look again
        setMode(ModeSingle);
        return;
    }
    if (Session->GetCurrentFTPStep().compare("QUIT", Qt::CaseInsensitive) == 0)
        return Session->EndUnansweredQuit(); // the job was done before QUIT; a silent server does not undo it
    Session->NoteRunCut(FTPSessionClass::Cut::TimedOut);
    Session->EndFTPSession("Error: The connection timed out. Ending session.");
}
