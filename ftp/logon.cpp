// Logon opens a session for a series of commands; Logoff closes it with QUIT.
//
// Logon steps:  CONNECT (220 or 530) -> "USER", USER (331) -> "PASS", PASS (230) -> "Logon Complete.";
//               USER (230: logged on without a password) -> "Logon Complete." with no PASS sent
// Logoff steps: QUIT (any reply) -> "Logoff Complete."
#include "ftp/ftp_command_socket.h"
#include "ftp/ftp_connection_timer.h"
#include "ftp/step_frame.h"

void FTPSessionClass::Logon()
{
    beginRun();
    FTPSessionType = "Logon";
    NT = false;
    m_fullSessionEnded = false;
    if (!ConnectionTimer)
        ConnectionTimer = new FTPConnectionTimer(this);
    NextFTPStep("CONNECT", QString(), "Send Logon Command");
    Buffer.clear();
    ResetConnectionTimer();
    makeSockets();
    IgnoreCancel = true;
    connectControl();
}

void FTPSessionClass::ExecuteLogonSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash))
        return;
    const QString step = CurrentFTPStep.toUpper();
    if (step == "CONNECT") {
        if (code != 220 && code != 530)
            return FailWithReply(line);
        if (line.contains("Microsoft", Qt::CaseInsensitive))
            NT = true;
        NextFTPStep("USER", "USER " + ServerUserID, "Send UserID");
    } else if (step == "USER") {
        if (code == 230) { // logged on by the user name alone (RFC 959 5.4)
            markLoggedOn();
            return CompleteOpenCommand("Logon Complete.");
        }
        if (code != 331)
            return FailWithReply(line);
        NextFTPStep("PASS", "PASS " + ServerPassword, "Send Password");
    } else if (step == "PASS") {
        if (code != 230)
            return FailWithReply(line);
        markLoggedOn();
        CompleteOpenCommand("Logon Complete.");
    }
}

void FTPSessionClass::Logoff()
{
    beginRun();
    if (!SocketsActive())
        return;
    FTPSessionType = "Logoff";
    NextFTPStep("QUIT", "QUIT", "Send Logoff Command");
    Buffer.clear();
    ResetConnectionTimer();
    IgnoreCancel = true;
}

void FTPSessionClass::ExecuteLogoffSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash))
        return;
    if (CurrentFTPStep.compare("QUIT", Qt::CaseInsensitive) == 0)
        HandleQuit("Logoff Complete.");
    else
        FailUnknownStep();
}
