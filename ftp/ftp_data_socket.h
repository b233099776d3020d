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
// Transfers and their connections. Every transfer has a data connection of its own. PrepareTransfer (called by the
// frame before each PASV or PORT) releases the connection of the transfer before, used or not, and empties FileData
// and the counters; ConnectForTransfer (passive) and ListenForTransfer (active) open the new transfer's connection
// and record its identity. An event is handled only when it comes from that connection: a server closes an unused
// data connection when the next PASV arrives, and that close belongs to the old connection, never to the transfer
// that follows. TransferClosed() becomes true when the peer has closed the transfer's connection and its data was
// handed over (a download written, a listing stored or parsed). A listing whose connection the server resets is a
// failure, whatever arrived before the reset; a download so ended is judged by the machine (EndedByReset). Downloads
// are written to a temporary file beside the target and put in place by CommitDownload only when the machine has both
// the 226 reply and the close; the rename replaces a symbolic link at the target's name, never writing through it. A
// resumed download appends to the file in place and refuses a link at its name.
//
// Only a transfer's own bytes count. Bytes on an upload's connection are read and dropped, up to the end of the
// server's output there (a half-close), which ends only the reading: the upload goes on. Bytes that come on a
// download's or a listing's connection before its transfer command is written cannot be told from the file's or the
// listing's: they are read and dropped, and the transfer fails when its command is due (BytesBeforeCommand).
// Neither is progress of the data connection: only the transfer's own bytes restart the session's inactivity timer,
// so a server that trickles other bytes keeps no session alive.
#include "platform/net/tcp_socket.h"

#include <QFile>
#include <memory>

namespace platform {
class AtomicSave;
}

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
    // Opens the current transfer's connection: connects to address:port (passive mode), or listens on Address:Port
    // for the server's connection (active mode; false, with LastErrorCode set, when the port cannot be bound).
    void ConnectForTransfer(const QString& address, int port);
    bool ListenForTransfer();
    // Closes the data connection, if any, and drops whatever it has not yet delivered; no event follows. An upload's
    // connection that has not handed its whole file to the system is reset, so that the server never takes the part
    // it received for the whole file; so is one that ends with the socket or with the program.
    void ReleaseConnection();
    // Resets the connection of an upload that has not handed its whole file to the system (its session failed).
    void AbortUnfinishedUpload();
    // The inactivity timer's view of a slow link: MarkOutputProgress notes how much of the upload the server has
    // not received yet (in our buffer and in the system's send queue) and tells whether any is on its way;
    // OutputMovedSinceMark tells whether that shrank since (which counts as activity) and notes it anew.
    bool MarkOutputProgress();
    bool OutputMovedSinceMark();

    // The server has answered the transfer command with 150 or 125: an upload starts sending only now (and once
    // the connection is up and the name given), since servers that connect at PORT drop data sent before STOR.
    void TransferAccepted();
    // Names the file of the transfer. A download's local file is made now, an upload's local file opened now, before
    // the transfer command is sent: when that fails, the run ends (the caller sends nothing more, see RunGoesOn).
    void PutFileName(const QString& name);
    // Names the local file of a download by its path instead of a name in the session's local folder: FileName
    // becomes the file's name and, for "GetFile", "GetSingleFile", "GetDir" and "GetDirImmediate", the download is
    // written there (through a temporary file beside it); other session types only take the name.
    void SetFileFolderItem(const QString& absolutePath);
    QString FileFolderItem; // the path given to SetFileFolderItem
    QString GetFileName() const { return FileName; }
    void SetFileList() { FileList = true; }
    void SetRestartPosition();
    void UpdateTransferStatus(qint64 count);
    void ParseDirectoryList(const QString& listing);
    // Renames the finished download over its target; false when that fails.
    bool CommitDownload();
    // Drops an unfinished download: its temporary file is deleted (a resumed download keeps what it appended).
    void DiscardDownload();
    // A download or a listing had bytes on its connection before its transfer command was written: taken already,
    // or still waiting to be read when the command is due.
    bool BytesBeforeCommand() const;
    // The transfer command (STOR, RETR, LIST, NLST) is written now: what comes on the connection from here on is the
    // transfer's, also before the server's 150.
    void CommandWritten() { m_commandWritten = true; }
    // What the current transfer moved, for the machine's verdict on it (transfer_outcome.cpp): the bytes of a file
    // download written to its file; whether an upload read its whole file, wrote it, and ended its output once
    // every byte had gone to the system (the server reads the end of the file; the connection ends when the server
    // closes it).
    qint64 ReceivedBytes() const { return m_received; }
    // The transfer's connection ended with the server's reset rather than its orderly close: a download then stands
    // only when it holds every byte of a length known beforehand (the 150 reply's, or SIZE's for a resume).
    bool EndedByReset() const { return m_endedByReset; }
    bool UploadSent() const { return m_uploadEnded && OutputShutDown(); }
    // A resumed download that must not stand: its file is cut back to `length` (its length before the resume)
    // and closed. False when the cut fails.
    bool CutBackResumedDownload(qint64 length);
    // The failure text of the current group for an error code ("Error while sending the file: " + code, ...).
    QString FailureText(int code) const;

    void Event_Connected();
    void Event_DataAvailable();
    void Event_SendComplete();
    void Event_Error(int code);

private:
    // The event comes from the connection of the current transfer of this socket's session.
    bool ownsEvent() const;
    void openUpload();
    void startUpload();
    void tryStartUpload();
    bool sendNextChunk(); // false at the end of the file or on a failure
    void sendFollowingChunks();
    void endUpload();
    bool uploadUnfinished() const;
    void markUploadUnfinished();
    qint64 outputNotReceived() const; // -1 when not an upload's connection or the system cannot tell
    void openDownload();
    void createDownload(const QString& path);
    void closeDownload();
    void end(const QString& message);
    // Ends the session for the loss of this connection (a close or reset that cut the transfer).
    void endCut(const QString& message);
    // The current transfer receives data: a download or a listing.
    bool receivesData() const;
    // Take the transfer's bytes into its file or its listing; false after ending the run.
    bool receiveDownload();
    bool receiveListing();

    std::unique_ptr<QFile> m_dataStream;              // the file being uploaded
    std::unique_ptr<platform::AtomicSave> m_download; // a download in progress (temporary file beside the target)
    std::unique_ptr<QFile> m_append;                  // a resumed download, appended in place
    quint64 m_transferConnection = 0; // ConnectionId of the current transfer's connection; 0 before it is opened
    bool m_connectedOnce = false;
    bool m_nameGiven = false;
    bool m_uploadStarted = false;
    bool m_accepted = false;
    bool m_closed = false;
    bool m_restartPending = false;
    bool m_downloadFinished = false;
    bool m_commandWritten = false; // the current transfer's command was written: its bytes are the transfer's
    bool m_earlyBytes = false;     // bytes came on a download's or listing's connection before its command
    qint64 m_received = 0;         // bytes of a file download written to its file
    bool m_endedByReset = false;   // the current transfer's connection was reset by the server
    bool m_uploadEnded = false;    // the upload's whole file was written and its output ended
    qint64 m_outputMark = -1;      // outputNotReceived() at MarkOutputProgress
};
