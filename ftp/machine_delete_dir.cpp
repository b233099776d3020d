// "DeleteDir" (full session) and "DeleteDirImmediate" (open session): delete a server folder with everything in
// it, walking the tree (tree_walk.cpp): each folder's files by DELE, from the last listed to the first; each
// subfolder by RMD right after the CDUP out of it; the top folder last.
//
// Full:  CONNECT, USER, PASS, TYPE "TYPE A", PASV | NOTPASV + PORT, CWD <folder>, then the walk with the loop
//        DELETEFILELOOP, DELETE, and REMOVESUBDIR, PARENTPWD after each subfolder; REMOVETOPDIR, QUIT.
// Open:  START, PASV | NOTPASV + PORT, PWD (the folder the session stands in, which must be the one named), then
//        the same walk; success at REMOVETOPDIR.
#include "ftp/reply.h"
#include "ftp/server_paths.h"
#include "ftp/step_frame.h"

namespace {
const QString kDeleted = QStringLiteral("The directory has been deleted.");
}

bool FTPSessionClass::runDeleteDirSteps(const QString& line, int code, bool* handled)
{
    *handled = true;
    if (HandleWalkStep(TreeKind::Delete, "DELETEFILELOOP", line, code))
        return false;
    const QString step = CurrentFTPStep.toUpper();
    if (step == "DELETEFILELOOP") {
        if (code != 200)
            return FailWithReply(line), false;
        if (WaitForTransferEnd("DELETEFILELOOP", "Get full directory list for " + CurrentWorkingDirectory) !=
            TransferWait::Done)
            return false;
        const int index = WalkRecordIndex();
        if (index < 0)
            return false;
        FTPDirectoryClass& record = DirList[static_cast<size_t>(index)];
        if (record.GetFileCount() < 0)
            return NextFTPStep("NEXTSUBDIR", "NOOP", ""), false;
        const QString name = record.GetNextFileName();
        record.DeleteFile(name);
        const QString path = JoinServerPath(CurrentWorkingDirectory, name);
        NextFTPStep("DELETE", "DELE " + path, "Delete: " + path);
    } else if (step == "DELETE") {
        if (code != 250)
            return FailWithReply(line), false;
        NextFTPStep("DELETEFILELOOP", "NOOP", "");
    } else if (step == "PARENT") {
        QString left;
        if (!LeaveWalkFolder(line, code, &left))
            return false;
        if (DirList.empty())
            NextFTPStep("REMOVETOPDIR", "RMD " + CurrentWorkingDirectory, "Deleting " + CurrentWorkingDirectory);
        else
            NextFTPStep("REMOVESUBDIR", "RMD " + left, "Deleting " + left);
    } else if (step == "REMOVESUBDIR") {
        if (code != 250)
            return FailWithReply(line), false;
        NextFTPStep("PARENTPWD", "PWD", "Get working directory for ");
    } else if (step == "PARENTPWD") {
        if (code != 257)
            return FailWithReply(line), false;
        CurrentWorkingDirectory = ftpreply::QuotedPath(line);
        NextFTPStep("NEXTSUBDIR", "NOOP", "");
    } else if (step == "REMOVETOPDIR") {
        if (code != 250)
            return FailWithReply(line), false;
        return true;
    } else {
        *handled = false;
    }
    return false;
}

void FTPSessionClass::ExecuteDeleteDirSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash))
        return;
    switch (HandleLogonHead(line, code)) {
    case LogonHead::Handled:
        return;
    case LogonHead::LoggedOn:
        return SendAsciiType();
    case LogonHead::NotMine:
        break;
    }
    switch (HandleDataConnectionStep(line, code)) {
    case DataStep::Handled:
        return;
    case DataStep::Ready: {
        const QString folder = GetServerDirectoryPathName();
        return NextFTPStep("CWD", "CWD " + folder, "Change directory to: " + folder);
    }
    case DataStep::NotMine:
        break;
    }
    const QString step = CurrentFTPStep.toUpper();
    if (step == "TYPE")
        return StartDataConnectionOn200(line, code);
    if (step == "QUIT")
        return HandleQuit(kDeleted);
    RunSharedSteps(line, code, std::bind_front(&FTPSessionClass::runDeleteDirSteps, this),
                   [this] { SendQuit("FTP Session Complete."); });
}

void FTPSessionClass::ExecuteDeleteDirImmediateSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash) || HandleOpenStart())
        return;
    switch (HandleDataConnectionStep(line, code)) {
    case DataStep::Handled:
        return;
    case DataStep::Ready:
        return NextFTPStep("PWD", "PWD", "Get working directory for ");
    case DataStep::NotMine:
        break;
    }
    RunSharedSteps(line, code, std::bind_front(&FTPSessionClass::runDeleteDirSteps, this),
                   [this] { CompleteOpenCommand(kDeleted); });
}
