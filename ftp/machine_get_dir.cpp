// "GetDir" (full session) and "GetDirImmediate" (open session): download a server folder tree into a local
// folder of the same name inside LocalDirectory (the root "/" straight into LocalDirectory), walking the tree
// (tree_walk.cpp). Every local folder is made (or reused) and entered before its server folder is, and left when
// the walk climbs back; the local folder never climbs above the top one. Files are written through temporary
// files (see machine_get_file.cpp).
//
// Full:  CONNECT, USER, PASS, TYPE "TYPE A", PASV | NOTPASV + PORT, CWD <folder>, then the walk with the file loop
//        GETFILELOOP, NEXTTYPE, NEXTPASV | NEXTNOTPASV + NEXTPORT, GETFILE, FILEEND per file; QUIT.
// Open:  START, PASV | NOTPASV + PORT, CWD <folder>, then the same walk; success when the top folder is left.
#include "ftp/ftp_data_socket.h"
#include "ftp/reply.h"
#include "ftp/server_paths.h"
#include "ftp/step_frame.h"

namespace {
const QString kComplete = QStringLiteral("Directory Transfer Complete.");
}

// The data connection is being opened for the top folder: make and enter its local folder, then enter it.
void FTPSessionClass::enterGetDirTop()
{
    const QString folder = GetServerDirectoryPathName();
    if (!EnterLocalTopFolder(folder))
        return;
    NextFTPStep("CWD", "CWD " + folder, "Change directory to: " + folder);
}

bool FTPSessionClass::runGetDirSteps(const QString& line, int code, bool* handled)
{
    *handled = true;
    if (HandleWalkStep(TreeKind::Download, "GETFILELOOP", line, code))
        return false;
    const QString step = CurrentFTPStep.toUpper();
    if (step == "GETFILELOOP") {
        if (code != 200)
            return FailWithReply(line), false;
        if (WaitForTransferEnd("GETFILELOOP", "Get full directory list for " + CurrentWorkingDirectory) !=
                TransferWait::Done ||
            WalkRecordIndex() < 0)
            return false;
        NextFTPStep("NEXTTYPE", "TYPE " + FTPTransferType, "Handle File Loop Change transfer type.");
    } else if (step == "NEXTTYPE") {
        if (code != 200)
            return FailWithReply(line), false;
        if (DataSocket)
            DataSocket->PrepareTransfer();
        if (PassiveMode)
            NextFTPStep("NEXTPASV", "PASV", "Passive Mode");
        else
            NextFTPStep("NEXTNOTPASV", "NOOP", "");
    } else if (step == "NEXTPASV") {
        const int port = code == 227 ? ftpreply::PassivePort(line) : 0;
        if (port == 0)
            return FailWithReply(line), false;
        SetPassivePort(port);
        NextFTPStep("NEXTPORT", "NOOP", "");
    } else if (step == "NEXTNOTPASV") {
        if (code != 200)
            return FailWithReply(line), false;
        if (ListenForDataConnection())
            NextFTPStep("NEXTPORT", "PORT " + BuildPortString(), "Set data port to: " + QString::number(DataPort));
    } else if (step == "NEXTPORT") {
        if (code != 200)
            return FailWithReply(line), false;
        const int index = WalkRecordIndex();
        if (index < 0)
            return false;
        FTPDirectoryClass& record = DirList[static_cast<size_t>(index)];
        const QString name = record.GetNextFileName();
        if (name.isEmpty())
            return NextFTPStep("NEXTSUBDIR", "NOOP", ""), false;
        record.DeleteFile(name);
        const QString path = JoinServerPath(CurrentWorkingDirectory, name);
        const quint64 run = CurrentRun();
        DataSocket->PutFileName(name); // opens the temporary file; ends the run when it cannot
        if (!RunGoesOn(run))
            return false;
        SendTransferCommand("GETFILE", "RETR " + path, "Get file " + path);
    } else if (step == "GETFILE") {
        HandleDownloadReply(line, code, "FILEEND");
    } else if (step == "FILEEND") {
        if (!FinishDownload(line, code))
            return false;
        const int index = WalkRecordIndex();
        if (index < 0)
            return false;
        if (DirList[static_cast<size_t>(index)].GetFileCount() < 0)
            return NextFTPStep("NEXTSUBDIR", "NOOP", ""), false;
        if (!PassiveMode)
            NextDataPort();
        NextFTPStep("GETFILELOOP", "NOOP", "");
    } else if (step == "PARENT") {
        QString left;
        if (!LeaveWalkFolder(line, code, &left))
            return false;
        if (DirList.empty())
            return true;
        NextFTPStep("PARENTPWD", "PWD", "Handle parent directory Get working directory for ");
    } else if (step == "PARENTPWD") {
        if (code != 257)
            return FailWithReply(line), false;
        CurrentWorkingDirectory = ftpreply::QuotedPath(line);
        if (LeaveLocalFolder())
            NextFTPStep("NEXTSUBDIR", "NOOP", "");
    } else {
        *handled = false;
    }
    return false;
}

void FTPSessionClass::ExecuteGetDirSteps(const QString& line, int code)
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
    case DataStep::Ready:
        return enterGetDirTop();
    case DataStep::NotMine:
        break;
    }
    const QString step = CurrentFTPStep.toUpper();
    if (step == "TYPE")
        return StartDataConnectionOn200(line, code);
    if (step == "QUIT")
        return HandleQuit(kComplete);
    RunSharedSteps(line, code, std::bind_front(&FTPSessionClass::runGetDirSteps, this),
                   [this] { SendQuit("FTP Session Complete."); });
}

void FTPSessionClass::ExecuteGetDirImmediateSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash) || HandleOpenStart())
        return;
    switch (HandleDataConnectionStep(line, code)) {
    case DataStep::Handled:
        return;
    case DataStep::Ready:
        return enterGetDirTop();
    case DataStep::NotMine:
        break;
    }
    RunSharedSteps(line, code, std::bind_front(&FTPSessionClass::runGetDirSteps, this),
                   [this] { CompleteOpenCommand(kComplete); });
}
