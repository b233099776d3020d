/*
 * Passes the control connection's bytes and errors to the session while this socket is still its
 * current one.
 */
#include "ftp/ftp_command_socket.h"

#include "ftp/ftp_session.h"

FTPCommandSocket::FTPCommandSocket(FTPSessionClass* session) : Session(session)
{
    connect(this, &TCPSocket::DataAvailable, this, &FTPCommandSocket::Event_DataAvailable);
    connect(this, &TCPSocket::Error, this, &FTPCommandSocket::Event_Error);
}

void FTPCommandSocket::Event_DataAvailable()
{
    // A socket the session has replaced must not feed its bytes into the new connection's replies.
    if (!Session || Session->CommandSocket != this)
        return;
    // Keeps the session alive until the handler returns, even if receive() ends it.
    auto guard = Session->weak_from_this().lock();
    Session->receive(ReadAll());
}

void FTPCommandSocket::Event_Error(int code)
{
    if (!Session || Session->CommandSocket != this)
        return;
    auto guard = Session->weak_from_this().lock();
    if (Session->GetCurrentFTPStep().compare("QUIT", Qt::CaseInsensitive) == 0)
        Session->EndUnansweredQuit(); // a close instead of the QUIT reply ends the job as the reply would
    else {
        Session->NoteRunCut(FTPSessionClass::Cut::ConnectionLost);
        Session->EndFTPSession("Error: " + QString::number(code));
    }
}
