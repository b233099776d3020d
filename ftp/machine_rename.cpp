// "RenameFile" (full session): rename server files, two names of the file list per rename (the last remaining
// name is the current one, the name before it the new one). A refused RNFR or RNTO ends the session.
//
// Steps: CONNECT, USER, PASS, (CWD,) then per pair LOOP, PASV | NOTPASV + PORT, TYPE, FROM, TO, DONE; QUIT.
#include "ftp/step_frame.h"

void FTPSessionClass::ExecuteRenameFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash) || HandleFileLoopHead(line, code))
        return;
    switch (HandleDataConnectionStep(line, code)) {
    case DataStep::Handled:
        return;
    case DataStep::Ready:
        return SendTransferType();
    case DataStep::NotMine:
        break;
    }
    const QString step = CurrentFTPStep.toUpper();
    if (step == "TYPE") {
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
        NextFileOrQuit("LOOP");
    } else if (step == "QUIT") {
        HandleQuit("File Rename Complete.");
    } else {
        FailUnknownStep();
    }
}
