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
    switch (HandleLogonHead(line, code)) {
    case LogonHead::Handled:
        return;
    case LogonHead::LoggedOn:
        if (!ChangeToServerDirectory())
            SendTransferType();
        return;
    case LogonHead::NotMine:
        break;
    }
    switch (HandleDataConnectionStep(line, code)) {
    case DataStep::Handled:
        return;
    case DataStep::Ready: {
        const QString name = GetNextFileName();
        const quint64 run = CurrentRun();
        DataSocket->PutFileName(name); // opens the local file; ends the run when it cannot
        if (RunGoesOn(run))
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
        SendTransferType();
    } else if (step == "TYPE") {
        if (code != 200)
            return FailWithReply(line);
        NextFTPStep("LOOP", "NOOP", "");
    } else if (step == "LOOP") {
        StartDataConnectionOn200(line, code);
    } else if (step == "STOR") {
        if (HandleStoreReply(line, code))
            NextFileOrQuit("TYPE");
    } else if (step == "QUIT") {
        HandleQuit(kComplete);
    } else {
        FailUnknownStep();
    }
}
