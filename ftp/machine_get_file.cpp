// "GetFile" (full session) and "GetSingleFile" (open session): RETR names of the file list, the name added last
// first, each into a file of the same name in LocalDirectory. A download is written to a temporary file beside
// its target and put in place only once the server has answered 226 and closed the data connection; a refused
// or broken transfer leaves an existing local file as it was.
//
// Full:  CONNECT, USER, PASS, (CWD,) then per name LOOP, PASV | NOTPASV + PORT, TYPE, GETFILE, RETR, FILEEND; QUIT.
// Open:  START, PASV | NOTPASV + PORT, TYPE, GETFILE, RETR, FILEEND (one name, success; the connection stays open).
#include "ftp/ftp_data_socket.h"
#include "ftp/step_frame.h"

namespace {
const QString kComplete = QStringLiteral("File Transfer Complete.");
}

bool FTPSessionClass::runGetFileSteps(const QString& line, int code, bool* handled)
{
    *handled = true;
    switch (HandleDataConnectionStep(line, code)) {
    case DataStep::Handled:
        return false;
    case DataStep::Ready:
        NextFTPStep("TYPE", "TYPE " + FTPTransferType, "Change transfer type.");
        return false;
    case DataStep::NotMine:
        break;
    }
    const QString step = CurrentFTPStep.toUpper();
    if (step == "TYPE") {
        if (code != 200)
            return FailWithReply(line), false;
        NextFTPStep("GETFILE", "NOOP", "");
    } else if (step == "GETFILE") {
        if (code != 200)
            return FailWithReply(line), false;
        const QString name = GetNextFileName();
        const quint64 run = CurrentRun();
        DataSocket->PutFileName(name); // opens the temporary file; ends the run when it cannot
        if (!RunGoesOn(run))
            return false;
        SendTransferCommand("RETR", "RETR " + name, "Get file ");
    } else if (step == "RETR") {
        if (code == 150 || code == 125)
            return OnTransferStarted(), false;
        if (code != 226)
            return FailWithReply(line), false;
        MarkTransferReplied();
        NextFTPStep("FILEEND", "NOOP", "");
    } else if (step == "FILEEND") {
        if (code != 200)
            return FailWithReply(line), false;
        if (WaitForTransferEnd("FILEEND", "Get file ") != TransferWait::Done)
            return false;
        if (!DataSocket->CommitDownload())
            return EndFTPSession("Error writing local file: " + DataSocket->GetFileName()), false;
        return true;
    } else {
        *handled = false;
    }
    return false;
}

void FTPSessionClass::ExecuteGetFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Space))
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
    const QString step = CurrentFTPStep.toUpper();
    if (step == "CWD") {
        if (code != 250)
            return FailWithReply(line);
        return NextFTPStep("LOOP", "NOOP", "");
    }
    if (step == "LOOP") {
        if (code != 200)
            return FailWithReply(line);
        return StartDataConnection();
    }
    if (step == "QUIT")
        return HandleQuit(kComplete);
    bool handled = false;
    if (runGetFileSteps(line, code, &handled)) {
        if (GetFileCount() < 0)
            return SendQuit("FTP Session Complete.");
        if (!PassiveMode)
            NextDataPort();
        return NextFTPStep("LOOP", "NOOP", "");
    }
    if (!handled)
        FailUnknownStep();
}

void FTPSessionClass::ExecuteGetSingleFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Space))
        return;
    if (CurrentFTPStep.compare("START", Qt::CaseInsensitive) == 0)
        return StartDataConnection();
    bool handled = false;
    if (runGetFileSteps(line, code, &handled))
        return CompleteOpenCommand(kComplete);
    if (!handled)
        FailUnknownStep();
}
