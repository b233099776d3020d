#pragma once
// The data connection of an FTP session. What it does on each event depends on the session type's group:
//   upload         "PutFile", "PutSingleFile", "PutDir", "PutDirImmediate", "RestartPutSingleFile"
//   file download  "GetFile", "GetSingleFile", "RestartGetSingleFile"
//   download tree  "GetDir", "GetDirImmediate" (a listing while FileList is true, else a file download)
//   caller listing "GetDirList", "GetDirListImmediate" (into the session's DirectoryFileList)
//   delete tree    "DeleteDir", "DeleteDirImmediate" (into ParseDirectoryList)
//   abort          "AbortTransfer"
// It never moves a step machine on; failures end the session through EndFTPSession with the texts below.
//
// Transfer state: PrepareTransfer (called by the frame before each data connection is opened) empties FileData and
// the counters; TransferClosed() becomes true when the peer has closed the connection and its data was handed over
// (a download written, a listing stored or parsed). Downloads are written to a temporary file beside the target
// and put in place by CommitDownload only when the machine has both the 226 reply and the close.
#include "platform/net/tcp_socket.h"

#include <QFile>
#include <QSaveFile>
#include <memory>

class FTPSessionClass;

class FTPDataSocket : public platform::TCPSocket
{
    Q_OBJECT
public:
    enum class Group { None, Upload, FileDownload, DownloadTree, CallerListing, DeleteTree, Abort };

    explicit FTPDataSocket(FTPSessionClass* session);
    ~FTPDataSocket() override;

    FTPSessionClass* Session; // the owning session (not owned)
    QString FileName;
    bool FileList = false;
    qint64 BytesSent = 0;
    qint64 ByteCount = 0;
    QByteArray FileData;

    static constexpr qint64 kMaxListingBytes = qint64(64) * 1024 * 1024;

    Group group() const;
    void PrepareTransfer();
    bool TransferClosed() const { return m_closed; }

    // The server has answered the transfer command with 150 or 125: an upload starts sending only now (and once
    // the connection is up and the name given), since servers that connect at PORT drop data sent before STOR.
    void TransferAccepted();
    void PutFileName(const QString& name);
    QString GetFileName() const { return FileName; }
    void SetFileList() { FileList = true; }
    void SetRestartPosition();
    void UpdateTransferStatus(qint64 count);
    void ParseDirectoryList(const QString& listing);
    // Renames the finished download over its target; false when that fails.
    bool CommitDownload();
    // Drops an unfinished download: its temporary file is deleted (a resumed download keeps what it appended).
    void DiscardDownload();
    // The failure text of the current group for an error code ("Error while sending the file: " + code, ...).
    QString FailureText(int code) const;

    void Event_Connected();
    void Event_DataAvailable();
    void Event_SendComplete();
    void Event_Error(int code);

private:
    void startUpload();
    void tryStartUpload();
    void sendNextChunk();
    void openDownload();
    void closeDownload();
    void end(const QString& message);

    std::unique_ptr<QFile> m_dataStream;   // the file being uploaded
    std::unique_ptr<QSaveFile> m_download; // a download in progress (temporary file beside the target)
    std::unique_ptr<QFile> m_append;       // a resumed download, appended in place
    bool m_connectedOnce = false;
    bool m_nameGiven = false;
    bool m_uploadStarted = false;
    bool m_accepted = false;
    bool m_closed = false;
    bool m_restartPending = false;
    bool m_downloadFinished = false;
};
