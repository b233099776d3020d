// "DeleteFile" (full session) and "DeleteSingleFile" (open session): DELE the names of the file list, the name
// added last first. Each name costs a data connection (PASV or PORT, never used) and a TYPE before its DELE.
//
// Full:  CONNECT, USER, PASS, (CWD,) then per name LOOP, PASV | NOTPASV + PORT, TYPE, DELETEFILE, DELE; QUIT.
// Open:  START, PASV | NOTPASV + PORT, TYPE, DELETEFILE, DELE (one name, success; the connection stays open).
#include "ftp/step_frame.h"

namespace {

const QString kDeleted = QStringLiteral("File has been deleted.");

// The steps both forms share. Returns true when DELE was answered with 250; false when the line was otherwise
// handled; *handled is false when the step is not one of them.
bool runDeleteSteps(FTPSessionClass& s, const QString& line, int code, bool* handled)
{
    *handled = true;
    switch (s.HandleDataConnectionStep(line, code)) {
    case FTPSessionClass::DataStep::Handled:
        return false;
    case FTPSessionClass::DataStep::Ready:
        s.SendTransferType();
        return false;
    case FTPSessionClass::DataStep::NotMine:
        break;
    }
    const QString step = s.CurrentFTPStep.toUpper();
    if (step == "TYPE") {
        if (code != 200)
            return s.FailWithReply(line), false;
        s.NextFTPStep("DELETEFILE", "NOOP", "");
    } else if (step == "DELETEFILE") {
        if (code != 200)
            return s.FailWithReply(line), false;
        const QString name = s.GetNextFileName();
        s.NextFTPStep("DELE", "DELE " + name, "Deleting " + name);
    } else if (step == "DELE") {
        if (code != 250)
            return s.FailWithReply(line), false;
        return true;
    } else {
        *handled = false;
    }
    return false;
}

} // namespace

void FTPSessionClass::ExecuteDeleteFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Space) || HandleFileLoopHead(line, code))
        return;
    if (CurrentFTPStep.compare("QUIT", Qt::CaseInsensitive) == 0)
        return HandleQuit(kDeleted);
    RunSharedSteps(line, code, std::bind_front(runDeleteSteps, std::ref(*this)), [this] { NextFileOrQuit("LOOP"); });
}

void FTPSessionClass::ExecuteDeleteSingleFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Space) || HandleOpenStart())
        return;
    RunSharedSteps(line, code, std::bind_front(runDeleteSteps, std::ref(*this)), [this] { CompleteOpenCommand(kDeleted); });
}
