// Success needs the bytes: the one verdict every machine that stores or retrieves a file takes on the end of its
// transfer (full and open sessions, tree uploads and downloads, resumes), so that a server's final reply alone
// never makes a transfer complete.
//
//   STOR  "150 Ok to send data." ... the end of our output, after every byte ... "226 Transfer complete." -> stored
//   STOR  "226 Transfer complete." at once (no 150, the data connection never used)                 -> failure
//   RETR  "150 Opening BINARY mode data connection for cal.ics (10000 bytes)." then 1,000 bytes, 226 -> failure
//   REST 1000 "350 Restarting at 1000.", RETR sending the whole 3,000-byte file that SIZE gave as 3000 -> failure,
//         and the local file is cut back to its 1,000 bytes
//
//   RETR  "150 Opening data connection." then 3,000 bytes, the data connection reset, 226            -> failure
//         (without a length known beforehand, only the server's orderly close ends the data)
//
//   PASV, the data connection sends 100 bytes at once, "200" to TYPE                     -> failure before RETR
//   (bytes that come before the transfer command cannot be told from the file's; those after it are the
//   transfer's, also before its 150, such as a listing sent before "150 Here comes the listing.")
//
// After REST, servers announce either the whole size or the rest in their 150 reply, so a resume relies on SIZE.
// A size announced for an ASCII transfer counts the server's own line ends, so only binary transfers compare it.
#include "ftp/ftp_data_socket.h"
#include "ftp/reply.h"
#include "ftp/step_frame.h"

bool FTPSessionClass::AcceptTransferCommand(const QString& command)
{
    if (!DataSocket)
        return true;
    if (DataSocket->BytesBeforeCommand()) {
        EndFTPSession("Error: The server sent data on the data connection before " + command + " was sent.");
        return false;
    }
    DataSocket->CommandWritten();
    return true;
}

void FTPSessionClass::NoteTransferStarted(const QString& line)
{
    m_transfer.started = true;
    m_transfer.announced = ftpreply::AnnouncedSize(line);
}

bool FTPSessionClass::AcceptStoreEnd(const QString& line)
{
    if (m_transfer.started && DataSocket && DataSocket->UploadSent())
        return true;
    EndFTPSession("Error: The server reported the upload complete before it received the file: " + line);
    return false;
}

void FTPSessionClass::ExpectResume(qint64 localLength, qint64 serverSize)
{
    m_transfer.resumeOffset = localLength;
    m_transfer.resumeTotal = serverSize;
}

bool FTPSessionClass::AcceptDownloadEnd()
{
    if (!DataSocket) {
        EndFTPSession("Data Socket is no longer active.");
        return false;
    }
    const QString name = DataSocket->GetFileName();
    const qint64 received = DataSocket->ReceivedBytes();
    const bool resumed = m_transfer.resumeOffset >= 0;
    const bool binary = FTPTransferType.compare("I", Qt::CaseInsensitive) == 0;
    QString failure;
    if (!m_transfer.started) {
        failure = "Error: The server reported the end of a download it did not start: " + m_transfer.finalReply;
    } else if (resumed) {
        const qint64 total = m_transfer.resumeOffset + received;
        if (m_transfer.resumeTotal >= 0 && total != m_transfer.resumeTotal)
            failure = QString("Error: The resumed download of %1 ends at %2 bytes where the server's file has %3.")
                          .arg(name)
                          .arg(total)
                          .arg(m_transfer.resumeTotal);
    } else if (m_transfer.announced >= 0 && binary && received != m_transfer.announced) {
        failure = QString("Error: The server announced %1 bytes for %2 and sent %3.")
                      .arg(m_transfer.announced)
                      .arg(name)
                      .arg(received);
    }
    // A reset may cut the data anywhere: it ends a download in order only after every byte of a known length.
    if (failure.isEmpty() && DataSocket->EndedByReset()) {
        const bool whole =
            resumed ? m_transfer.resumeTotal >= 0 : m_transfer.announced >= 0 && received == m_transfer.announced;
        if (!whole)
            failure = DataSocket->FailureText(platform::TCPSocket::LostConnection);
    }
    if (failure.isEmpty())
        return true;
    // A resume that does not stand gives back exactly the file it started from.
    if (resumed && !DataSocket->CutBackResumedDownload(m_transfer.resumeOffset))
        failure += " The local file could not be cut back.";
    EndFTPSession(failure);
    return false;
}
