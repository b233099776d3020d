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
        s.NextFTPStep("TYPE", "TYPE " + s.FTPTransferType, "Change transfer type.");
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
        return HandleQuit(kDeleted);
    bool handled = false;
    if (runDeleteSteps(*this, line, code, &handled)) {
        if (GetFileCount() < 0)
            return SendQuit("FTP Session Complete.");
        if (!PassiveMode)
            NextDataPort();
        return NextFTPStep("LOOP", "NOOP", "");
    }
    if (!handled)
        FailUnknownStep();
}

void FTPSessionClass::ExecuteDeleteSingleFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Space))
        return;
    if (CurrentFTPStep.compare("START", Qt::CaseInsensitive) == 0)
        return StartDataConnection();
    bool handled = false;
    if (runDeleteSteps(*this, line, code, &handled))
        return CompleteOpenCommand(kDeleted);
    if (!handled)
        FailUnknownStep();
}
