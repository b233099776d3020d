#include "ftp/ftp_data_socket.h"

#include "ftp/ftp_session.h"
#include "ftp/safe_names.h"
#include "platform/files/atomic_save.h"
#include "platform/files/open_in_place.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

bool typeIs(const QString& type, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

FTPDataSocket::FTPDataSocket(FTPSessionClass* session) : Session(session)
{
    connect(this, &TCPSocket::Connected, this, &FTPDataSocket::Event_Connected);
    connect(this, &TCPSocket::DataAvailable, this, &FTPDataSocket::Event_DataAvailable);
    connect(this, &TCPSocket::SendComplete, this, &FTPDataSocket::Event_SendComplete);
    connect(this, &TCPSocket::Error, this, &FTPDataSocket::Event_Error);
}

FTPDataSocket::~FTPDataSocket() = default;

FTPDataSocket::Group FTPDataSocket::group() const
{
    if (!Session)
        return Group::None;
    const QString type = Session->GetFTPSessionType();
    if (typeIs(type, {"PutFile", "PutSingleFile", "PutDir", "PutDirImmediate", "RestartPutSingleFile"}))
        return Group::Upload;
    if (typeIs(type, {"GetFile", "GetSingleFile", "RestartGetSingleFile"}))
        return Group::FileDownload;
    if (typeIs(type, {"GetDir", "GetDirImmediate"}))
        return Group::DownloadTree;
    if (typeIs(type, {"GetDirList", "GetDirListImmediate"}))
        return Group::CallerListing;
    if (typeIs(type, {"DeleteDir", "DeleteDirImmediate"}))
        return Group::DeleteTree;
    if (typeIs(type, {"AbortTransfer"}))
        return Group::Abort;
    return Group::None;
}

void FTPDataSocket::PrepareTransfer()
{
    ReleaseConnection();
    FileData.clear();
    BytesSent = 0;
    ByteCount = 0;
    m_connectedOnce = false;
    m_nameGiven = false;
    m_uploadStarted = false;
    m_accepted = false;
    m_closed = false;
    m_restartPending = false;
    m_downloadFinished = false;
    m_commandWritten = false;
    m_earlyBytes = false;
    m_received = 0;
    m_endedByReset = false;
    m_uploadEnded = false;
    m_outputMark = -1;
    m_dataStream.reset();
}

void FTPDataSocket::ReleaseConnection()
{
    if (uploadUnfinished())
        Abort();
    else
        Close();
    m_transferConnection = 0;
}

void FTPDataSocket::AbortUnfinishedUpload()
{
    if (!uploadUnfinished())
        return;
    m_dataStream.reset();
    Abort();
    m_transferConnection = 0;
}

bool FTPDataSocket::uploadUnfinished() const
{
    return m_transferConnection != 0 && group() == Group::Upload && !UploadSent();
}

qint64 FTPDataSocket::outputNotReceived() const
{
    if (!IsConnected() || !ownsEvent() || group() != Group::Upload)
        return -1;
    const qint64 unacknowledged = BytesUnacknowledged();
    return unacknowledged < 0 ? -1 : BytesLeftToSend() + unacknowledged;
}

bool FTPDataSocket::MarkOutputProgress()
{
    m_outputMark = outputNotReceived();
    return m_outputMark > 0;
}

bool FTPDataSocket::OutputMovedSinceMark()
{
    const qint64 before = m_outputMark;
    m_outputMark = outputNotReceived();
    return before > 0 && m_outputMark >= 0 && m_outputMark < before;
}

void FTPDataSocket::ConnectForTransfer(const QString& address, int port)
{
    Address = address;
    Port = port;
    Connect();
    m_transferConnection = ConnectionId();
    markUploadUnfinished();
}

bool FTPDataSocket::ListenForTransfer()
{
    const bool listening = Listen();
    m_transferConnection = listening ? ConnectionId() : 0;
    if (listening)
        markUploadUnfinished();
    return listening;
}

// Until its whole file is written, the end of an upload's connection (the session or the program ending) cuts it:
// the server must never take what it received for the whole file. The server has nothing to send on it, and may
// end its own output as soon as the connection is up: that end is not the end of the upload, which goes on writing
// and ends by the server's reply, a reset or an error.
void FTPDataSocket::markUploadUnfinished()
{
    if (group() != Group::Upload)
        return;
    SetOutputUnfinished(true);
    SetOutputOutlivesPeerEnd(true);
}

bool FTPDataSocket::ownsEvent() const
{
    return Session && Session->DataSocket == this && m_transferConnection != 0 &&
           ConnectionId() == m_transferConnection;
}

QString FTPDataSocket::FailureText(int code) const
{
    const QString number = QString::number(code);
    switch (group()) {
    case Group::Upload:
    case Group::Abort:
        return "Error while sending the file: " + number;
    case Group::FileDownload:
        return "Error while receiving the file: " + number;
    case Group::DownloadTree:
        return (FileList ? "Error while receiving the directory list: " : "Error while receiving the file: ") + number;
    case Group::CallerListing:
    case Group::DeleteTree:
        return "Error while receiving the directory list: " + number;
    case Group::None:
        break;
    }
    return "Error: " + number;
}

void FTPDataSocket::end(const QString& message)
{
    if (Session)
        Session->EndFTPSession(message);
}

void FTPDataSocket::endCut(const QString& message)
{
    if (Session)
        Session->NoteRunCut(FTPSessionClass::Cut::ConnectionLost);
    end(message);
}

void FTPDataSocket::UpdateTransferStatus(qint64 count)
{
    ByteCount = count;
    if (Session && Session->FTPStatusInstance)
        Session->FTPStatusInstance->Progress_FTP(count);
}

// ---- names and local files ----

void FTPDataSocket::PutFileName(const QString& name)
{
    FileName = name;
    m_nameGiven = true;
    const Group g = group();
    if (g == Group::Upload) {
        openUpload();
        return;
    }
    if (g == Group::FileDownload || (g == Group::DownloadTree && !FileList))
        openDownload();
}

void FTPDataSocket::openDownload()
{
    m_download.reset();
    m_append.reset();
    m_downloadFinished = false;
    const QString folder = Session->GetLocalDirectoryPathName();
    // A name from the server becomes a local path only as one safe component.
    if (!platform::IsSafeComponent(FileName) || folder.isEmpty() || !QFileInfo(folder).isDir()) {
        end("Error writing local file: " + FileName);
        return;
    }
    const QString path = folder + FileName;
    if (Session->GetFTPSessionType().compare("RestartGetSingleFile", Qt::CaseInsensitive) == 0) {
        // The resume appends in place: never through a symbolic link at the name.
        auto file = platform::OpenRegularFileInPlace(path, QIODevice::ReadWrite);
        if (!file) {
            end("Error writing local file: " + FileName);
            return;
        }
        Session->RestartByteCount = file->size();
        file->seek(file->size());
        m_append = std::move(file);
        return;
    }
    createDownload(path);
}

void FTPDataSocket::createDownload(const QString& path)
{
    auto file = std::make_unique<platform::AtomicSave>(path, platform::AtomicSave::kModeOfReplacedFile);
    if (!file->open()) {
        end("Error writing local file: " + FileName);
        return;
    }
    m_download = std::move(file);
}

void FTPDataSocket::SetFileFolderItem(const QString& absolutePath)
{
    const QFileInfo item(absolutePath);
    FileFolderItem = item.absoluteFilePath();
    FileName = item.fileName();
    if (!Session || !typeIs(Session->GetFTPSessionType(), {"GetFile", "GetSingleFile", "GetDir", "GetDirImmediate"}))
        return;
    m_download.reset();
    m_append.reset();
    m_downloadFinished = false;
    if (FileName.isEmpty() || !item.dir().exists() || item.isDir()) {
        end("Error writing local file: " + FileName);
        return;
    }
    createDownload(FileFolderItem);
}

bool FTPDataSocket::CommitDownload()
{
    if (m_append) {
        const bool ok = m_append->flush() && ::fsync(m_append->handle()) == 0;
        m_append.reset();
        return ok;
    }
    if (m_download) {
        const bool ok = m_download->commit();
        m_download.reset();
        return ok;
    }
    return true;
}

void FTPDataSocket::DiscardDownload()
{
    m_download.reset(); // an uncommitted save removes its temporary file
    if (m_append) {
        m_append->flush();
        m_append.reset();
    }
}

// ---- uploads ----

void FTPDataSocket::TransferAccepted()
{
    m_accepted = true;
    if (group() == Group::Upload)
        tryStartUpload();
}

void FTPDataSocket::tryStartUpload()
{
    if (m_connectedOnce && m_nameGiven && m_accepted && !m_uploadStarted)
        startUpload();
}

// The local file is open before the transfer command goes, so that a file that cannot be opened (gone, not a file,
// no descriptor left) ends the run before the server's file is touched; it is read only once the transfer starts.
void FTPDataSocket::openUpload()
{
    m_dataStream.reset();
    QString path;
    if (typeIs(Session->GetFTPSessionType(), {"PutDir", "PutDirImmediate"})) {
        const int index = Session->CurrentFileIndex;
        if (index >= 0 && index < static_cast<int>(Session->UploadWalk.size()))
            path = Session->UploadWalk[static_cast<size_t>(index)].path;
    } else {
        path = Session->GetLocalDirectoryPathName() + FileName;
    }
    if (path.isEmpty() || !QFileInfo::exists(QFileInfo(path).absolutePath())) {
        end("Cannot Find File: " + FileName);
        return;
    }
    auto file = std::make_unique<QFile>(path);
    if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly)) {
        end("Cannot open file: " + FileName);
        return;
    }
    m_dataStream = std::move(file);
}

void FTPDataSocket::startUpload()
{
    m_uploadStarted = true;
    if (!m_dataStream) {
        end("Cannot open file: " + FileName);
        return;
    }
    BytesSent = 0;
    if (typeIs(Session->GetFTPSessionType(), {"RestartPutSingleFile"})) {
        if (m_restartPending)
            SetRestartPosition();
    } else {
        sendNextChunk();
    }
    if (Session && Session->DataSocket == this)
        Session->ResetConnectionTimer();
}

void FTPDataSocket::SetRestartPosition()
{
    if (!m_uploadStarted || !m_dataStream) {
        m_restartPending = true; // the first chunk waits for the connection and the server's acceptance
        return;
    }
    m_restartPending = false;
    if (!m_dataStream->seek(Session->RestartByteCount)) {
        end("Cannot open file: " + FileName);
        return;
    }
    BytesSent = 0;
    sendNextChunk();
}

bool FTPDataSocket::sendNextChunk()
{
    const qint64 size = Session->SendBufferSize > 0 ? Session->SendBufferSize : 2048;
    const QByteArray chunk = m_dataStream->read(size);
    if (chunk.isEmpty()) {
        if (!m_dataStream->atEnd() || m_dataStream->error() != QFileDevice::NoError) {
            end("Cannot open file: " + FileName);
            return false;
        }
        endUpload(); // an empty file ends here at once
        return false;
    }
    BytesSent += chunk.size();
    UpdateTransferStatus(BytesSent);
    Write(chunk);
    return true;
}

void FTPDataSocket::sendFollowingChunks()
{
    // One chunk in flight at a time: the next is read only when the one before has gone. A chunk that the system
    // takes at once (SendNow) is followed here, as its SendComplete would be, without a turn of the event loop for
    // every chunk; when the system's buffer is full, the next SendComplete comes from the event loop.
    do {
        if (m_dataStream->atEnd()) {
            endUpload();
            return;
        }
    } while (sendNextChunk() && m_dataStream && ownsEvent() && SendNow());
}

// The whole file is written: the end of our output tells the server that the data is complete, once every byte has
// gone to the system (the server then closes the connection).
void FTPDataSocket::endUpload()
{
    UpdateTransferStatus(BytesSent);
    m_dataStream.reset();
    m_uploadEnded = true;
    SetOutputUnfinished(false);
    ShutdownOutput();
}

// ---- events ----

void FTPDataSocket::Event_Connected()
{
    if (!ownsEvent())
        return;
    auto guard = Session->weak_from_this().lock();
    m_connectedOnce = true;
    switch (group()) {
    case Group::Upload:
        tryStartUpload();
        return;
    case Group::FileDownload:
        if (Session->GetFTPSessionType().compare("RestartGetSingleFile", Qt::CaseInsensitive) != 0)
            Poll();
        break;
    case Group::DownloadTree:
    case Group::DeleteTree:
        Poll();
        break;
    case Group::CallerListing:
        if (Session->GetFTPSessionType().compare("GetDirListImmediate", Qt::CaseInsensitive) == 0)
            Poll();
        break;
    default:
        break;
    }
    if (Session && Session->DataSocket == this)
        Session->ResetConnectionTimer();
}

bool FTPDataSocket::receivesData() const
{
    switch (group()) {
    case Group::FileDownload:
    case Group::DownloadTree:
    case Group::CallerListing:
    case Group::DeleteTree:
        return true;
    default:
        return false;
    }
}

bool FTPDataSocket::BytesBeforeCommand() const
{
    return ownsEvent() && receivesData() && (m_earlyBytes || HasUnreadInput());
}

void FTPDataSocket::Event_DataAvailable()
{
    if (!ownsEvent())
        return;
    auto guard = Session->weak_from_this().lock();
    if (!receivesData() || !m_commandWritten) {
        // Not a transfer's bytes: an upload's connection, or a download's or listing's before its command. Dropped,
        // and no progress.
        m_earlyBytes = m_earlyBytes || (receivesData() && BytesAvailable() > 0);
        ReadAll();
        return;
    }
    const Group g = group();
    const bool download = g == Group::FileDownload || (g == Group::DownloadTree && !FileList);
    const bool goesOn = download ? receiveDownload() : receiveListing();
    if (goesOn && Session && Session->DataSocket == this)
        Session->ResetConnectionTimer();
}

bool FTPDataSocket::receiveDownload()
{
    if (!m_download && !m_append) {
        ReadAll(); // no file holds them: they never count
        return true;
    }
    // straight from the socket's buffer into the file; the count is what the file took
    const bool written = ReadAllInto([this](const QByteArray& bytes) {
        const bool ok = m_download ? m_download->write(bytes) : m_append->write(bytes) == bytes.size();
        if (ok)
            m_received += bytes.size();
        return ok;
    });
    if (!written) {
        end("Error writing local file: " + FileName);
        return false;
    }
    UpdateTransferStatus(m_download ? m_download->size() : m_append->pos());
    Poll();
    return true;
}

bool FTPDataSocket::receiveListing()
{
    FileData += ReadAll();
    if (FileData.size() > kMaxListingBytes) {
        end("Error: The directory list is larger than 64 MiB.");
        return false;
    }
    UpdateTransferStatus(FileData.size());
    if (group() == Group::CallerListing)
        Poll();
    return true;
}

void FTPDataSocket::Event_SendComplete()
{
    if (!ownsEvent())
        return;
    auto guard = Session->weak_from_this().lock();
    const Group g = group();
    if (g == Group::Upload && m_uploadStarted && m_dataStream) {
        sendFollowingChunks();
    } else if (g == Group::Abort) {
        m_dataStream.reset();
        Close();
    }
    if (Session && Session->DataSocket == this)
        Session->ResetConnectionTimer();
}

void FTPDataSocket::Event_Error(int code)
{
    if (!ownsEvent())
        return;
    auto guard = Session->weak_from_this().lock();
    const Group g = group();
    const bool peerClosed = code == LostConnection;
    // A listing has no announced length: only the server's orderly close says that it is whole, while a reset may
    // have cut it anywhere (the code shown stays that of the lost connection).
    const bool listingWhole = peerClosed && PeerClosedInOrder();
    m_endedByReset = peerClosed && !PeerClosedInOrder();
    switch (g) {
    case Group::Upload:
        if (peerClosed && UploadSent())
            break; // the server has read the whole file and closed the connection
        endCut(FailureText(code));
        return;
    case Group::Abort:
        endCut(FailureText(code));
        return;
    case Group::FileDownload:
        if (!peerClosed) {
            endCut(FailureText(code));
            return;
        }
        if (m_append)
            m_append->flush();
        break;
    case Group::DownloadTree:
        if (FileList) {
            const QString text = FailureText(code);
            FileList = false;
            if (!listingWhole) {
                endCut(text);
                return;
            }
            ParseDirectoryList(Session->ServerTextEncoding.decode(FileData));
        } else if (!peerClosed) {
            endCut(FailureText(code));
            return;
        }
        break;
    case Group::CallerListing:
        if (!listingWhole) {
            endCut(FailureText(code));
            return;
        }
        Session->DirectoryFileList = Session->ServerTextEncoding.decode(FileData);
        break;
    case Group::DeleteTree:
        if (!listingWhole) {
            endCut(FailureText(code));
            return;
        }
        ParseDirectoryList(Session->ServerTextEncoding.decode(FileData));
        break;
    case Group::None:
        break;
    }
    FileData.clear();
    ByteCount = 0;
    m_closed = true;
    if (Session && Session->DataSocket == this)
        Session->onTransferClosed();
}

bool FTPDataSocket::CutBackResumedDownload(qint64 length)
{
    if (!m_append)
        return true;
    const bool ok = m_append->resize(length) && m_append->flush();
    m_append.reset();
    return ok;
}
