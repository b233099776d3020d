// "PutDir" (full session) and "PutDirImmediate" (open session): upload a local folder tree, walking the typed
// list GetFiles builds (enter folder, file, leave folder) and making every server folder that is missing.
//
// Full:  GETFILES (the greeting), CONNECT, USER, PASS, SERVERDIR (+ MAKETOPDIR), TYPE, then per walk entry
//        LOOP, PASV | NOTPASV + PORT, SENDFILE, UPDIR | USERDIR (+ MAKEDIR) | STOR, NEXT; QUIT.
// Open:  GETFILES (inside PutDir), TYPE, then the same per-entry cycle; success at NEXT.
// Entry 0 is the top folder itself: its content goes into the server folder. In passive mode the port of a 227
// is kept and connected only for a file.
#include "ftp/ftp_data_socket.h"
#include "ftp/step_frame.h"

namespace {

const QString kComplete = QStringLiteral("Directory Transfer Complete.");

} // namespace

bool FTPSessionClass::buildPutDirWalk()
{
    FTPSessionClass& s = *this;
    const quint64 run = s.CurrentRun();
    s.Files.clear();
    s.Paths.clear();
    s.UploadWalk.clear();
    const QString folder = s.GetLocalDirectoryPathName();
    if (!s.GetFiles(QString(), folder) || !s.RunGoesOn(run))
        return false;
    if (s.UploadWalk.empty() || s.UploadWalk.front().kind != UploadWalkEntry::EnterFolder) {
        s.EndFTPSession("Cannot find this path: " + folder); // a file, not a folder
        return false;
    }
    s.FileCount = static_cast<int>(s.UploadWalk.size()) - 1;
    s.CurrentFileIndex = 1;
    return true;
}

// The per-entry cycle both forms share of the tree upload. Returns true when the walk is done (NEXT past the last
// entry); false when the line was otherwise handled; *handled is false when the step is not one of the cycle.
bool FTPSessionClass::runPutDirEntry(const QString& line, int code, bool* handled)
{
    FTPSessionClass& s = *this;
    *handled = true;
    const QString step = s.CurrentFTPStep.toUpper();
    const auto entryDone = [&s] {
        s.CurrentFileIndex += 1;
        s.NextFTPStep("NEXT", "NOOP", "");
    };
    if (step == "TYPE") {
        if (code != 200)
            return s.FailWithReply(line), false;
        s.NextFTPStep("LOOP", "NOOP", "");
    } else if (step == "LOOP") {
        s.StartDataConnectionOn200(line, code);
    } else if (step == "PASV") {
        // Only kept: a folder entry needs no data connection.
        s.PassivePort = code == 227 ? s.CalculatePassivePort(line) : 0;
        if (s.PassivePort == 0)
            return s.FailWithReply(line), false;
        s.NextFTPStep("SENDFILE", "NOOP", "");
    } else if (step == "NOTPASV" || step == "PORT") {
        if (s.HandleDataConnectionStep(line, code) == FTPSessionClass::DataStep::Ready)
            s.NextFTPStep("SENDFILE", "NOOP", "");
    } else if (step == "SENDFILE") {
        const int index = s.CurrentFileIndex;
        if (index < 1 || index > s.FileCount || index >= static_cast<int>(s.UploadWalk.size()))
            return s.FailUnknownStep(), false;
        const UploadWalkEntry entry = s.UploadWalk[static_cast<size_t>(index)];
        if (entry.kind == UploadWalkEntry::LeaveFolder) {
            s.NextFTPStep("UPDIR", "CDUP", "Going up one directory level.");
        } else if (entry.kind == UploadWalkEntry::EnterFolder) {
            s.m_madeFolder = false;
            s.NextFTPStep("USERDIR", "CWD " + entry.name, "Change directory to: " + entry.name);
        } else {
            const quint64 run = s.CurrentRun();
            s.DataSocket->PutFileName(entry.name); // opens the local file; ends the run when it cannot
            if (!s.RunGoesOn(run))
                return false;
            if (s.PassiveMode)
                s.SetPassivePort(s.PassivePort);
            s.SendTransferCommand("STOR", "STOR " + entry.name, "Send file " + entry.name);
        }
    } else if (step == "UPDIR") {
        if (code != 250 && code != 200) // RFC 959 answers CDUP with 200
            return s.FailWithReply(line), false;
        entryDone();
    } else if (step == "USERDIR") {
        if (code == 250)
            return entryDone(), false;
        if (code != 550 || s.m_madeFolder)
            return s.FailWithReply(line), false;
        const QString name = s.UploadWalk[static_cast<size_t>(s.CurrentFileIndex)].name;
        s.NextFTPStep("MAKEDIR", "MKD " + name, "Create directory: ");
    } else if (step == "MAKEDIR") {
        if (code != 257)
            return s.FailWithReply(line), false;
        s.m_madeFolder = true;
        const QString name = s.UploadWalk[static_cast<size_t>(s.CurrentFileIndex)].name;
        s.NextFTPStep("USERDIR", "CWD " + name, "Change directory to: " + name);
    } else if (step == "STOR") {
        if (!s.HandleStoreReply(line, code))
            return false;
        if (!s.PassiveMode)
            s.NextDataPort();
        entryDone();
    } else if (step == "NEXT") {
        if (s.CurrentFileIndex > s.FileCount)
            return true;
        s.NextFTPStep("LOOP", "NOOP", "");
    } else {
        *handled = false;
    }
    return false;
}

void FTPSessionClass::ExecutePutDirSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash))
        return;
    const QString folder = GetServerDirectoryPathName();
    const QString step = CurrentFTPStep.toUpper();
    if (step == "GETFILES") {
        // The greeting (whatever its code): the walk list is built before logging on.
        if (buildPutDirWalk())
            NextFTPStep("CONNECT", "NOOP", "");
        return;
    }
    if (step == "CONNECT") {
        // Reached by the local NOOP reply, so 200 counts like the greeting's 220.
        if (code != 220 && code != 200 && code != 530)
            return FailWithReply(line);
        return NextFTPStep("USER", "USER " + ServerUserID, "Send UserID");
    }
    switch (HandleLogonHead(line, code)) {
    case LogonHead::Handled:
        return;
    case LogonHead::LoggedOn:
        m_madeFolder = false;
        if (folder.isEmpty())
            return SendTransferType(); // no server folder: the tree goes into the log-on folder
        return NextFTPStep("SERVERDIR", "CWD " + folder, "Change directory to: " + folder);
    case LogonHead::NotMine:
        break;
    }
    if (step == "SERVERDIR") {
        if (code == 250)
            return SendTransferType();
        if (code != 550 || m_madeFolder)
            return FailWithReply(line);
        return NextFTPStep("MAKETOPDIR", "MKD " + folder, "Create directory: " + folder);
    }
    if (step == "MAKETOPDIR") {
        if (code != 257)
            return FailWithReply(line);
        m_madeFolder = true;
        return NextFTPStep("SERVERDIR", "CWD " + folder, "Change directory to: " + folder);
    }
    if (step == "QUIT")
        return HandleQuit(kComplete);
    RunSharedSteps(line, code, std::bind_front(&FTPSessionClass::runPutDirEntry, this),
                   [this] { SendQuit("FTP Session Complete."); });
}

void FTPSessionClass::ExecutePutDirImmediateSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash))
        return;
    if (CurrentFTPStep.compare("GETFILES", Qt::CaseInsensitive) == 0) {
        if (buildPutDirWalk())
            SendTransferType();
        return;
    }
    RunSharedSteps(line, code, std::bind_front(&FTPSessionClass::runPutDirEntry, this),
                   [this] { CompleteOpenCommand(kComplete); });
}
