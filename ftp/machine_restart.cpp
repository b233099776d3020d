// Resumed transfers in an open session.
//
// "RestartPutSingleFile": asks the size of the server's partial copy (SIZE), restarts there (REST) and stores the
// rest of the local file from the same byte (STOR). Steps: START, TYPE, PASV | NOTPASV + PORT, SIZE, REST, STOR.
// The size is used only when it lies between 0 and the local file's length.
//
// "RestartGetSingleFile": appends to a local file the server's file from the local file's length on (REST,
// RETR), in place. Steps: START, PASV | NOTPASV + PORT, TYPE, GETFILE, REST, RETR, FILEEND.
#include "ftp/ftp_data_socket.h"
#include "ftp/step_frame.h"

#include <QFileInfo>

namespace {

const QString kComplete = QStringLiteral("File Transfer Complete.");

// The size of a "213 <size>" reply: exactly two fields at single blanks, the second a whole number. -1 otherwise.
qint64 sizeOfReply(const QString& line)
{
    const QStringList fields = line.split(' ');
    if (fields.size() != 2)
        return -1;
    bool ok = false;
    const qint64 size = fields.at(1).toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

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
        DataSocket->PutFileName(name);
        return NextFTPStep("SIZE", "SIZE " + name, "Send file ");
    }
    case DataStep::NotMine:
        break;
    }
    if (step == "SIZE") {
        if (code != 213)
            return FailWithReply(line);
        const qint64 size = sizeOfReply(line);
        const QFileInfo local(GetLocalDirectoryPathName() + DataSocket->GetFileName());
        if (size < 0 || !local.isFile() || size > local.size())
            return EndFTPSession("Error: The server's size does not fit the local file: " + line);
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
