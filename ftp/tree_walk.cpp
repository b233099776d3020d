// The remote folder-tree walk that the tree deletion and tree download machines share.
//
// A folder is listed with "LIST -a" over a data connection opened before the folder is entered; the listing is
// parsed into the folder's record when the server closes that connection; the machine's per-folder loop then
// handles the record's files; the walk enters the subfolders from the last listed to the first (NEXTSUBDIR) and
// climbs back with CDUP (PARENT) when a folder has none left. Records are found by the path the server's PWD
// reply gives; a lookup that finds none, a listed name that is not one safe path component and a tree deeper
// than 64 folders end the walk with an error text, so it never acts outside the folder it was given.
#include "ftp/ftp_data_socket.h"
#include "ftp/reply.h"
#include "ftp/safe_names.h"
#include "ftp/server_paths.h"
#include "ftp/step_frame.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kMaxWalkDepth = 64;

struct WalkNames
{
    const char* pasv;
    const char* notPasv;
    const char* port;
    const char* prefix; // before the status texts of a subfolder's data connection, CWD and CDUP
};

const WalkNames kDeleteNames = {"NEXTPASV", "NEXTNOTPASV", "NEXTPORT", ""};
const WalkNames kDownloadNames = {"NEXTSUBPASV", "NEXTSUBNOTPASV", "NEXTSUBPORT", "Handle Subdirectory "};

} // namespace

int FTPSessionClass::WalkRecordIndex()
{
    const int index = GetCurrentDirectoryIndex(CurrentWorkingDirectory);
    if (index < 0) {
        EndFTPSession("Error: The server reported the folder \"" + CurrentWorkingDirectory +
                      "\" under a path the walk did not list.");
        return -1;
    }
    const FTPDirectoryClass& record = DirList[static_cast<size_t>(index)];
    if (!record.UnsafeNames.isEmpty()) {
        EndFTPSession("Error: The listing of \"" + CurrentWorkingDirectory + "\" holds the unsafe name \"" +
                      record.UnsafeNames.first() + "\".");
        return -1;
    }
    CurrentDirectoryIndex = index;
    return index;
}

bool FTPSessionClass::LeaveWalkFolder(const QString& line, int code, QString* leftName)
{
    if (code != 250 && code != 200) { // RFC 959 answers CDUP with 200
        FailWithReply(line);
        return false;
    }
    const int index = WalkRecordIndex();
    if (index < 0)
        return false;
    *leftName = DirList[static_cast<size_t>(index)].GetName();
    DirList.erase(DirList.begin() + index);
    m_walkDepth = qMax(0, m_walkDepth - 1);
    return true;
}

bool FTPSessionClass::HandleWalkStep(TreeKind kind, const QString& loopStep, const QString& line, int code)
{
    const WalkNames& n = kind == TreeKind::Delete ? kDeleteNames : kDownloadNames;
    const QString prefix = QLatin1String(n.prefix);
    const QString step = CurrentFTPStep.toUpper();
    if (step == "CWD") {
        if (code != 250)
            return FailWithReply(line), true;
        NextFTPStep("PWD", "PWD", "Get working directory for ");
    } else if (step == "PWD") {
        if (code != 257)
            return FailWithReply(line), true;
        if (DataSocket)
            DataSocket->SetFileList();
        CurrentWorkingDirectory = ftpreply::QuotedPath(line);
        SendTransferCommand("LIST", "LIST -a", "Get full directory list for " + CurrentWorkingDirectory);
    } else if (step == "LIST") {
        if (code == 150 || code == 125)
            return OnTransferStarted(), true;
        if (code != 226)
            return FailWithReply(line), true;
        if (kind == TreeKind::Download && !PassiveMode)
            NextDataPort();
        MarkTransferReplied();
        NextFTPStep(loopStep, "NOOP", "");
    } else if (step == "NEXTSUBDIR") {
        if (code != 200)
            return FailWithReply(line), true;
        const int index = WalkRecordIndex();
        if (index < 0)
            return true;
        const QString sub = DirList[static_cast<size_t>(index)].GetNextSubDirectoryName();
        if (sub.isEmpty())
            return NextFTPStep("PARENT", "CDUP", prefix + "Handle parent directory "), true;
        if (m_walkDepth >= kMaxWalkDepth)
            return EndFTPSession("Error: The folder tree is deeper than 64 levels: " + sub), true;
        CurrentWorkingDirectory = sub;
        CurrentDirectoryIndex = GetCurrentDirectoryIndex(sub);
        if (CurrentDirectoryIndex < 0)
            return WalkRecordIndex(), true; // ends with the lookup's error text
        ++m_walkDepth;
        if (kind == TreeKind::Download && !EnterLocalFolder(GetFileFromPath(sub)))
            return true;
        if (!PassiveMode)
            NextDataPort();
        if (DataSocket)
            DataSocket->PrepareTransfer();
        if (PassiveMode)
            NextFTPStep(n.pasv, "PASV", prefix + "Passive Mode");
        else
            NextFTPStep(n.notPasv, "NOOP", "");
    } else if (step == n.pasv) {
        const int port = code == 227 ? ftpreply::PassivePort(line) : 0;
        if (port == 0)
            return FailWithReply(line), true;
        SetPassivePort(port);
        NextFTPStep(n.port, "NOOP", "");
    } else if (step == n.notPasv) {
        if (code != 200)
            return FailWithReply(line), true;
        if (!ListenForDataConnection())
            return true;
        NextFTPStep(n.port, "PORT " + BuildPortString(), prefix + "Set data port to: " + QString::number(DataPort));
    } else if (step == n.port) {
        if (code != 200)
            return FailWithReply(line), true;
        NextFTPStep("CWD", "CWD " + CurrentWorkingDirectory,
                    prefix + "Change directory to: " + CurrentWorkingDirectory);
    } else {
        return false;
    }
    return true;
}

bool FTPSessionClass::EnterLocalFolder(const QString& name)
{
    const QString folder = GetLocalDirectoryPathName();
    const QString path = folder + name;
    bool usable = platform::IsSafeComponent(name) && !folder.isEmpty() && QFileInfo(folder).isDir();
    if (usable && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        usable = QDir(folder).mkdir(name);
    // A file or a link in the way is never entered (a link could lead out of the tree).
    const QFileInfo item(path);
    if (!usable || item.isSymLink() || !item.isDir()) {
        EndFTPSession("Error writing local file: " + name);
        return false;
    }
    m_localFolders.append(folder);
    SetLocalDirectoryPathName(path + FileDelimiter);
    return true;
}

bool FTPSessionClass::EnterLocalTopFolder(const QString& serverFolder)
{
    const QString top = NormaliseServerPath(serverFolder);
    if (top != "/")
        return EnterLocalFolder(GetFileFromPath(top));
    // The root's tree is mirrored straight into the local folder.
    const QString folder = GetLocalDirectoryPathName();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        EndFTPSession("Error writing local file: " + folder);
        return false;
    }
    m_localFolders.append(folder);
    return true;
}

bool FTPSessionClass::LeaveLocalFolder()
{
    // The top local folder is never left: its entry is the first of the stack and stays.
    if (m_localFolders.size() < 2) {
        EndFTPSession("Error: The folder walk climbed above its top folder.");
        return false;
    }
    SetLocalDirectoryPathName(m_localFolders.takeLast());
    return true;
}
