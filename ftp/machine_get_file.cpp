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
        SendTransferType();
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
        HandleDownloadReply(line, code, "FILEEND");
    } else if (step == "FILEEND") {
        return FinishDownload(line, code);
    } else {
        *handled = false;
    }
    return false;
}

void FTPSessionClass::ExecuteGetFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Space) || HandleFileLoopHead(line, code))
        return;
    if (CurrentFTPStep.compare("QUIT", Qt::CaseInsensitive) == 0)
        return HandleQuit(kComplete);
    RunSharedSteps(line, code, std::bind_front(&FTPSessionClass::runGetFileSteps, this), [this] { NextFileOrQuit("LOOP"); });
}

void FTPSessionClass::ExecuteGetSingleFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Space) || HandleOpenStart())
        return;
    RunSharedSteps(line, code, std::bind_front(&FTPSessionClass::runGetFileSteps, this), [this] { CompleteOpenCommand(kComplete); });
}
