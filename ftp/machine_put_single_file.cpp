// "PutSingleFile" (open session): store the next name of the file list, from LocalDirectory, in the server's
// current folder. Steps: START, TYPE, PASV | NOTPASV + PORT, STOR (success; the connection stays open).
#include "ftp/ftp_data_socket.h"
#include "ftp/step_frame.h"

void FTPSessionClass::ExecutePutSingleFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Dash))
        return;
    const QString step = CurrentFTPStep.toUpper();
    if (step == "START")
        return SendTransferType();
    if (step == "TYPE")
        return StartDataConnectionOn200(line, code);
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
    if (step == "STOR") {
        if (HandleStoreReply(line, code))
            CompleteOpenCommand("File Transfer Complete.");
        return;
    }
    FailUnknownStep();
}
