// "GetDirList" (full session) and "GetDirListImmediate" (open session): fetch the raw listing of a server folder
// into DirectoryFileList.
//
// Full:  CONNECT, USER, PASS, (CWD,) TYPE "TYPE A", PASV | NOTPASV + PORT, NEXT, PWD, LIST, LISTEND, QUIT.
// Open:  START, PASV | NOTPASV + PORT, NEXT, PWD, LIST, LISTEND (success, the connection stays open).
// The listing is complete only when the server has answered 226 and closed the data connection.
#include "ftp/ftp_data_socket.h"
#include "ftp/reply.h"
#include "ftp/step_frame.h"

namespace {

const QString kListed = QStringLiteral("The file list has been transferred.");

QString listingCommand(bool nameList, bool invisible)
{
    return QString(nameList ? "NLST" : "LIST") + (invisible ? " -a" : "");
}

// The steps both forms share, from the data connection to the listing's end. Returns true when the listing is
// complete (LISTEND found the data connection closed); false when the line was otherwise handled.
bool runListingSteps(FTPSessionClass& s, const QString& line, int code, bool* handled)
{
    *handled = true;
    switch (s.HandleDataConnectionStep(line, code)) {
    case FTPSessionClass::DataStep::Handled:
        return false;
    case FTPSessionClass::DataStep::Ready:
        s.NextFTPStep("NEXT", "NOOP", "");
        return false;
    case FTPSessionClass::DataStep::NotMine:
        break;
    }
    const QString step = s.CurrentFTPStep.toUpper();
    if (step == "NEXT") {
        if (code != 200)
            s.FailWithReply(line);
        else
            s.NextFTPStep("PWD", "PWD", "Get working directory for ");
    } else if (step == "PWD") {
        if (code != 257)
            return s.FailWithReply(line), false;
        s.CurrentWorkingDirectory = ftpreply::QuotedPath(line);
        s.SendTransferCommand("LIST", listingCommand(s.UseNameList, s.ShowInvisible),
                              "Get full directory list for " + s.CurrentWorkingDirectory);
    } else if (step == "LIST") {
        s.HandleDownloadReply(line, code, "LISTEND");
    } else if (step == "LISTEND") {
        if (code != 200)
            return s.FailWithReply(line), false;
        return s.WaitForTransferEnd("LISTEND", "Get full directory list for " + s.CurrentWorkingDirectory) ==
               FTPSessionClass::TransferWait::Done;
    } else {
        *handled = false;
    }
    return false;
}

} // namespace

void FTPSessionClass::ExecuteGetDirListSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash))
        return;
    switch (HandleLogonHead(line, code)) {
    case LogonHead::Handled:
        return;
    case LogonHead::LoggedOn:
        if (!ChangeToServerDirectory())
            SendAsciiType();
        return;
    case LogonHead::NotMine:
        break;
    }
    const QString step = CurrentFTPStep.toUpper();
    if (step == "CWD") {
        if (code != 250)
            return FailWithReply(line);
        return SendAsciiType();
    }
    if (step == "TYPE")
        return StartDataConnectionOn200(line, code);
    if (step == "QUIT")
        return HandleQuit(kListed);
    RunSharedSteps(line, code, std::bind_front(runListingSteps, std::ref(*this)),
                   [this] { SendQuit("FTP Session Complete."); });
}

void FTPSessionClass::ExecuteGetDirListImmediateSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash) || HandleOpenStart())
        return;
    RunSharedSteps(line, code, std::bind_front(runListingSteps, std::ref(*this)),
                   [this] { CompleteOpenCommand(kListed); });
}
