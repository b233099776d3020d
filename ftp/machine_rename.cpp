// "RenameFile" (full session): rename server files, two names of the file list per rename (the last remaining
// name is the current one, the name before it the new one). A refused RNFR or RNTO ends the session.
//
// Steps: CONNECT, USER, PASS, (CWD,) then per pair LOOP, PASV | NOTPASV + PORT, TYPE, FROM, TO, DONE; QUIT.
#include "ftp/step_frame.h"

void FTPSessionClass::ExecuteRenameFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash))
        return;
    switch (HandleLogonHead(line, code)) {
    case LogonHead::Handled:
        return;
    case LogonHead::LoggedOn:
        if (!ChangeToServerDirectory())
            NextFTPStep("LOOP", "NOOP", "");
        return;
    case LogonHead::NotMine:
        break;
    }
    switch (HandleDataConnectionStep(line, code)) {
    case DataStep::Handled:
        return;
    case DataStep::Ready:
        return NextFTPStep("TYPE", "TYPE " + FTPTransferType, "Change transfer type.");
    case DataStep::NotMine:
        break;
    }
    const QString step = CurrentFTPStep.toUpper();
    if (step == "CWD") {
        if (code != 250)
            return FailWithReply(line);
        NextFTPStep("LOOP", "NOOP", "");
    } else if (step == "LOOP") {
        if (code != 200)
            return FailWithReply(line);
        StartDataConnection();
    } else if (step == "TYPE") {
        if (code != 200)
            return FailWithReply(line);
        NextFTPStep("FROM", "NOOP", "");
    } else if (step == "FROM") {
        const QString name = GetNextFileName();
        NextFTPStep("TO", "RNFR " + name, "Renaming file." + name);
    } else if (step == "TO") {
        if (code != 350)
            return FailWithReply(line);
        const QString name = GetNextFileName();
        NextFTPStep("DONE", "RNTO " + name, " to: " + name);
    } else if (step == "DONE") {
        if (code != 250) // a refused rename is an error, not a silent success
            return FailWithReply(line);
        if (GetFileCount() < 0)
            return SendQuit("FTP Session Complete.");
        if (!PassiveMode)
            NextDataPort();
        NextFTPStep("LOOP", "NOOP", "");
    } else if (step == "QUIT") {
        HandleQuit("File Rename Complete.");
    } else {
        FailUnknownStep();
    }
}
