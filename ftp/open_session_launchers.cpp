// Launchers of the commands that run in a session opened by Logon. Each checks that the connection is alive,
// sets the session type and runs the machine's first step at once through the local NOOP reply, so that the
// first real command is sent before the launcher returns.
#include "ftp/ftp_data_socket.h"
#include "ftp/ftp_session.h"
#include "ftp/server_paths.h"

// Callers must set up the lists, indexes and command text the machine reads before calling this,
// because the first step already runs inside NextFTPStep(). When the machine is missing, no run is
// begun and the error goes out through endLater(); when the sockets are not active, it returns
// without sending a step.
void FTPSessionClass::launchOpenCommand(const QString& launcher, const QString& type, const QString& firstStep,
                                        const QString& status)
{
    if (!MachineAvailable(type)) {
        FTPSessionType = type;
        endLater("Error: " + launcher + " is not supported by this version.");
        return;
    }
    // Taken before beginRun() so that it describes the previous command and not the one starting
    // here.
    const bool previousEnded = m_runReported;
    beginRun();
    if (!SocketsActive())
        return;
    // A data connection left by an earlier command (an unused one, or one the server may still close) is no part
    // of this one. A command started while another is still running (an abort) keeps it.
    if (previousEnded)
        DataSocket->ReleaseConnection();
    // Must be set before NextFTPStep(), whose local reply is handled at once by the machine this
    // type selects.
    FTPSessionType = type;
    IgnoreCancel = true;
    NextFTPStep(firstStep, "NOOP", status);
    ResetConnectionTimer();
}

void FTPSessionClass::ChangeDir()
{
    launchOpenCommand("ChangeDir", "ChangeDir", "START", "Send Change Directory Command");
}

void FTPSessionClass::ChmodSingleFile()
{
    launchOpenCommand("ChmodSingleFile", "ChmodSingleFile", "START", "Send Change Mode Command");
}

// Works on a copy of ServerDirectory and checks it before the walk state is touched, so a refusal
// leaves DirList as it was and begins no run. Without the machine the check is skipped and
// launchOpenCommand() reports the missing support instead.
void FTPSessionClass::DeleteDir()
{
    DeleteDirectory = ServerDirectory;
    if (MachineAvailable("DeleteDirImmediate") && !IsDeletableServerFolder(DeleteDirectory)) {
        FTPSessionType = "DeleteDirImmediate";
        endLater("Error: Refusing to delete the server folder \"" + DeleteDirectory + "\".");
        return;
    }
    // The walk starts from a single record, the top folder, at index 0 and depth 0; records of an
    // earlier walk must not remain.
    DirList.clear();
    DirList.emplace_back(NormaliseServerPath(DeleteDirectory), QString());
    CurrentDirectoryIndex = 0;
    m_walkDepth = 0;
    launchOpenCommand("DeleteDir", "DeleteDirImmediate", "START", "Start Delete Directory Sequence");
}

void FTPSessionClass::DeleteSingleFile()
{
    launchOpenCommand("DeleteSingleFile", "DeleteSingleFile", "START", "Send Delete Single File Command");
}

// Seeds the walk with the top folder as its only record. The machine reports success when leaving
// a folder empties DirList, so a leftover record would keep the walk going past the top. The local
// folder trail is cleared for the same reason: it belongs to the earlier walk.
void FTPSessionClass::GetDir()
{
    DirList.clear();
    DirList.emplace_back(NormaliseServerPath(ServerDirectory), QString());
    CurrentDirectoryIndex = 0;
    m_walkDepth = 0;
    m_localFolders.clear();
    launchOpenCommand("GetDir", "GetDirImmediate", "START", "Start Get Directory Sequence");
}

// The old listing is dropped before the launch, so it is gone even when the command cannot start.
void FTPSessionClass::GetDirList()
{
    DirectoryFileList.clear();
    launchOpenCommand("GetDirList", "GetDirListImmediate", "START", "Send Get Directory List Command");
}

void FTPSessionClass::GetSingleFile()
{
    launchOpenCommand("GetSingleFile", "GetSingleFile", "START", "Send Get Single File Command");
}

void FTPSessionClass::GetStatus()
{
    launchOpenCommand("GetStatus", "GetStatus", "START", "Send Get Status Command");
}

void FTPSessionClass::GetSystemInfo()
{
    launchOpenCommand("GetSystemInfo", "GetSystemInfo", "START", "Send Get System Info Command");
}

void FTPSessionClass::GetWorkingDir()
{
    launchOpenCommand("GetWorkingDir", "GetWorkingDir", "START", "Send Print Working Directory Command");
}

void FTPSessionClass::MakeDir()
{
    launchOpenCommand("MakeDir", "MakeDir", "START", "Send Make Directory Command");
}

// Starts at GETFILES instead of START: that step builds UploadWalk from the local folder and then
// sends the transfer type.
void FTPSessionClass::PutDir()
{
    Paths.clear();
    UploadWalk.clear();
    launchOpenCommand("PutDir", "PutDirImmediate", "GETFILES", "Start Put Directory Sequence");
}

void FTPSessionClass::PutSingleFile()
{
    launchOpenCommand("PutSingleFile", "PutSingleFile", "START", "Send Put Single File Command");
}

void FTPSessionClass::RemoveDir()
{
    launchOpenCommand("RemoveDir", "RemoveDir", "START", "Send Remove Directory Command");
}

void FTPSessionClass::RenameSingleFile()
{
    launchOpenCommand("RenameSingleFile", "RenameSingleFile", "START", "Send Rename Single File Command");
}

void FTPSessionClass::ParentDir()
{
    launchOpenCommand("ParentDir", "ParentDir", "START", "Send Change Directory Command");
}

// When started during a running transfer, m_runReported is still false, so the launch keeps the
// data connection; after a finished command it is released as usual.
void FTPSessionClass::AbortTransfer()
{
    launchOpenCommand("AbortTransfer", "AbortTransfer", "START", "Aborting File Transfer");
}

// DirectCommand is stored first because both the status text and the step run inside the launch
// need it.
void FTPSessionClass::SITECommand(const QString& command)
{
    DirectCommand = command;
    launchOpenCommand("SITECommand", "SITECommand", "START", "Send FTP SITE command " + DirectCommand);
}

void FTPSessionClass::DirectCommandLaunch(const QString& command)
{
    DirectCommand = command;
    launchOpenCommand("DirectCommand", "DirectCommand", "START", "Send FTP Direct Command " + DirectCommand);
}

// Resumes at the local length: with 3000 bytes here and 8000 on the server it sends REST 3000,
// while a server size of 2000 ends the session with an error.
void FTPSessionClass::RestartGetSingleFile()
{
    launchOpenCommand("RestartGetSingleFile", "RestartGetSingleFile", "START", "Send Restart Get Single File Command");
}

// Here the server's size is the offset: 4000 of 10000 local bytes gives REST 4000, and equal sizes
// are accepted too.
void FTPSessionClass::RestartPutSingleFile()
{
    launchOpenCommand("RestartPutSingleFile", "RestartPutSingleFile", "START", "Send Restart Put Single File Command");
}
