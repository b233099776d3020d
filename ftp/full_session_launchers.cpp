// The eight launchers of full sessions. Each sets the session type and the first step, clears NT and
// IgnoreCancel, arms the timer, makes new control and data sockets and connects; the greeting then drives the
// session type's step machine.
#include "ftp/ftp_command_socket.h"
#include "ftp/ftp_connection_timer.h"
#include "ftp/ftp_session.h"
#include "ftp/server_paths.h"

void FTPSessionClass::StartPutFile()
{
    Paths.clear();
    launchFullSession("StartPutFile", "PutFile", "CONNECT", "Start Put File Sequence");
}

void FTPSessionClass::StartPutDir()
{
    // getFilesAt only appends to Paths and UploadWalk, so entries left from an earlier run would
    // be mixed into the new tree.
    Paths.clear();
    UploadWalk.clear();
    launchFullSession("StartPutDir", "PutDir", "GETFILES", "Start Put Directory Sequence");
}

void FTPSessionClass::StartRenameFile()
{
    Paths.clear();
    launchFullSession("StartRenameFile", "RenameFile", "CONNECT", "Start Rename File Sequence");
}

void FTPSessionClass::StartGetFile()
{
    launchFullSession("StartGetFile", "GetFile", "CONNECT", "Start Get File Sequence");
}

void FTPSessionClass::StartDeleteFile()
{
    launchFullSession("StartDeleteFile", "DeleteFile", "CONNECT", "Start Delete File Sequence");
}

void FTPSessionClass::StartGetDirList()
{
    DirectoryFileList.clear();
    CurrentDirectoryIndex = 0;
    launchFullSession("StartGetDirList", "GetDirList", "CONNECT", "Start Get Directory List Sequence");
}

void FTPSessionClass::StartGetDir()
{
    DirList.clear();
    // The walk starts from one record, the top folder with an empty parent name.
    // CurrentDirectoryIndex 0 points at it, and ParseDirectoryList adds nothing when the index
    // lies outside DirList.
    DirList.emplace_back(NormaliseServerPath(ServerDirectory), QString());
    CurrentDirectoryIndex = 0;
    m_walkDepth = 0;
    m_localFolders.clear();
    launchFullSession("StartGetDir", "GetDir", "CONNECT", "Start Get Directory Sequence");
}

void FTPSessionClass::StartDeleteDir()
{
    // A relative name is taken from the server root: "cal" becomes "/cal" before it is normalised.
    DeleteDirectory = ServerDirectory.startsWith('/') ? ServerDirectory : "/" + ServerDirectory;
    DeleteDirectory = NormaliseServerPath(DeleteDirectory);
    DirList.clear();
    DirList.emplace_back(DeleteDirectory, QString());
    CurrentDirectoryIndex = 0;
    m_walkDepth = 0;
    if (!IsDeletableServerFolder(ServerDirectory)) {
        // Never walk "/", an empty path or one with "." or ".." components: refused before connecting.
        FTPSessionType = "DeleteDir";
        // This path never reaches launchFullSession, so the session type is set here by hand and
        // no socket is made.
        endLater("Error: Refusing to delete the server folder \"" + ServerDirectory + "\".");
        return;
    }
    launchFullSession("StartDeleteDir", "DeleteDir", "CONNECT", "Start Delete Directory Sequence");
}

void FTPSessionClass::launchFullSession(const QString& launcher, const QString& type, const QString& firstStep,
                                        const QString& status)
{
    // Set before the availability check, so a refused launch already carries its own type; that
    // refusal returns before beginRun and leaves timer, buffer and sockets untouched.
    FTPSessionType = type;
    if (!MachineAvailable(type)) {
        endLater("Error: " + launcher + " is not supported by this version.");
        return;
    }
    beginRun();
    NT = false;
    IgnoreCancel = false;
    m_fullSessionEnded = false;
    // Created by the first run that needs it and reused by later ones.
    if (!ConnectionTimer)
        ConnectionTimer = new FTPConnectionTimer(this);
    // The first step has to be in place before connectControl, because the greeting is handled
    // according to the current step. The empty command means that nothing is sent yet.
    NextFTPStep(firstStep, QString(), status);
    Buffer.clear();
    ResetConnectionTimer();
    makeSockets();
    connectControl();
}
