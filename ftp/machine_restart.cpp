// Resumed transfers in an open session.
//
// "RestartPutSingleFile": asks the size of the server's partial copy (SIZE), restarts there (REST) and stores the
// rest of the local file from the same byte (STOR). Steps: START, TYPE, PASV | NOTPASV + PORT, SIZE, REST, STOR.
// The size is used only when it lies between 0 and the local file's length.
//
// "RestartGetSingleFile": appends to a local file the server's file from the local file's length on (SIZE, REST,
// RETR), in place. Steps: START, PASV | NOTPASV + PORT, TYPE, GETFILE, SIZE, REST, RETR, FILEEND. SIZE gives the
// length the file must reach (a 5xx leaves it unknown); a resume that ends at another length is cut back to the
// local file's length before it (transfer_outcome.cpp).
#include "ftp/ftp_data_socket.h"
#include "ftp/reply.h"
#include "ftp/step_frame.h"

#include <QFileInfo>

namespace {

const QString kComplete = QStringLiteral("File Transfer Complete.");
const QString kSizeMisfit = QStringLiteral("Error: The server's size does not fit the local file: ");

} // namespace

void FTPSessionClass::ExecuteRestartPutSingleFileSteps(const QString& line, int code)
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
            NextFTPStep("SIZE", "SIZE " + name, "Send file ");
        return;
    }
    case DataStep::NotMine:
        break;
    }
    if (step == "SIZE") {
        if (code != 213)
            return FailWithReply(line);
        const qint64 size = ftpreply::SizeReply(line);
        const QFileInfo local(GetLocalDirectoryPathName() + DataSocket->GetFileName());
        if (size < 0 || !local.isFile() || size > local.size())
            return EndFTPSession(kSizeMisfit + line);
        RestartByteCount = size;
        DataSocket->SetRestartPosition(); // sending starts from there once the server has accepted STOR
        return NextFTPStep("REST", "REST " + QString::number(RestartByteCount), "Send file ");
    }
    if (step == "REST") {
        if (code != 350)
            return FailWithReply(line);
        const QString name = DataSocket->GetFileName();
        return SendTransferCommand("STOR", "STOR " + name, "Send file " + name);
    }
    if (step == "STOR") {
        if (HandleStoreReply(line, code))
            CompleteOpenCommand(kComplete);
        return;
    }
    FailUnknownStep();
}

void FTPSessionClass::ExecuteRestartGetSingleFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Space))
        return;
    if (HandleOpenStart())
        return;
    switch (HandleDataConnectionStep(line, code)) {
    case DataStep::Handled:
        return;
    case DataStep::Ready:
        return SendTransferType();
    case DataStep::NotMine:
        break;
    }
    const QString step = CurrentFTPStep.toUpper();
    if (step == "TYPE") {
        if (code != 200)
            return FailWithReply(line);
        return NextFTPStep("GETFILE", "NOOP", "");
    }
    if (step == "GETFILE") {
        if (code != 200)
            return FailWithReply(line);
        const QString name = GetNextFileName();
        const quint64 run = CurrentRun();
        DataSocket->PutFileName(name); // opens the local file at its end and takes its length
        if (!RunGoesOn(run))
            return;
        return NextFTPStep("SIZE", "SIZE " + name, "Get file ");
    }
    if (step == "SIZE") {
        // The size the resumed file must reach; a 5xx (no SIZE on this server) leaves it unknown.
        const qint64 size = code == 213 ? ftpreply::SizeReply(line) : -1;
        if ((code == 213 && size < 0) || (code != 213 && (code < 500 || code > 599)))
            return FailWithReply(line);
        if (size >= 0 && size < RestartByteCount)
            return EndFTPSession(kSizeMisfit + line);
        ExpectResume(RestartByteCount, size);
        return NextFTPStep("REST", "REST " + QString::number(RestartByteCount), "Get file ");
    }
    if (step == "REST") {
        if (code != 350)
            return FailWithReply(line);
        return SendTransferCommand("RETR", "RETR " + DataSocket->GetFileName(), "Get file ");
    }
    if (step == "RETR")
        return HandleDownloadReply(line, code, "FILEEND");
    if (step == "FILEEND") {
        if (FinishDownload(line, code))
            CompleteOpenCommand(kComplete);
        return;
    }
    FailUnknownStep();
}
