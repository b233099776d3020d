// "PutFile": log on, change to the server folder, set the transfer type, store every name of the file list over
// a data connection of its own, QUIT.
//
// Steps: CONNECT, USER, PASS (log-on head), CWD, TYPE, LOOP, PASV | NOTPASV + PORT (data connection), STOR, QUIT.
#include "ftp/ftp_data_socket.h"
#include "ftp/step_frame.h"

namespace {
const QString kComplete = QStringLiteral("File Transfer Complete.");
}

void FTPSessionClass::ExecutePutFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash))
        return;
    const auto sendType = [this] { NextFTPStep("TYPE", "TYPE " + FTPTransferType, "Change transfer type."); };

    switch (HandleLogonHead(line, code)) {
    case LogonHead::Handled:
        return;
    case LogonHead::LoggedOn:
        if (!ChangeToServerDirectory())
            sendType();
        return;
    case LogonHead::NotMine:
        break;
    }
    switch (HandleDataConnectionStep(line, code)) {
    case DataStep::Handled:
        return;
    case DataStep::Ready: {
        const QString name = GetNextFileName();
        DataSocket->PutFileName(name);
        SendTransferCommand("STOR", "STOR " + name, "Send file " + name);
        return;
    }
    case DataStep::NotMine:
        break;
    }

    const QString step = CurrentFTPStep.toUpper();
    if (step == "CWD") {
        if (code != 250)
            return FailWithReply(line);
        sendType();
    } else if (step == "TYPE") {
        if (code != 200)
            return FailWithReply(line);
        NextFTPStep("LOOP", "NOOP", "");
    } else if (step == "LOOP") {
        if (code != 200)
            return FailWithReply(line);
        StartDataConnection();
    } else if (step == "STOR") {
        if (code == 150 || code == 125) {
            OnTransferStarted();
            return;
        }
        if (code != 226 && code != 250)
            return FailWithReply(line);
        if (GetFileCount() < 0) {
            SendQuit("FTP Session Complete.");
            return;
        }
        if (!PassiveMode)
            NextDataPort();
        NextFTPStep("TYPE", "NOOP", "");
    } else if (step == "QUIT") {
        HandleQuit(kComplete);
    } else {
        FailUnknownStep();
    }
}
