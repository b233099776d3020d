// Construction, configuration and the ownership of sockets, timer and receiver.
#include "ftp/ftp_session.h"

#include "ftp/deferred_release.h"

#include "ftp/ftp_command_socket.h"
#include "ftp/ftp_connection_timer.h"
#include "ftp/ftp_data_socket.h"
#include "platform/timer/timer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

std::shared_ptr<FTPSessionClass> FTPSessionClass::Create(const QString& id)
{
    return std::make_shared<FTPSessionClass>(id);
}

std::shared_ptr<FTPSessionClass> FTPSessionClass::Create(const QString& id, const FTPStatusFactory& factory)
{
    return std::make_shared<FTPSessionClass>(id, factory);
}

FTPSessionClass::FTPSessionClass()
{
    initDefaults();
    if (const auto& factory = GetFTPStatusFactory())
        FTPStatusInstance = factory(this);
}

FTPSessionClass::FTPSessionClass(const QString& id) : FTPSessionClass()
{
    ID = id;
}

FTPSessionClass::FTPSessionClass(const QString& id, const FTPStatusFactory& factory)
{
    initDefaults();
    ID = id;
    if (factory)
        FTPStatusInstance = factory(this);
}

FTPSessionClass::~FTPSessionClass()
{
    // Entry points hold the session while they run, so none of these objects is inside its own handler here;
    // they are deleted at once (nothing is posted, the application may be shutting down).
    delete ConnectionTimer;
    delete CommandSocket;
    delete DataSocket;
}

void FTPSessionClass::initDefaults()
{
    DataPortStart = 30003;
    DataPortEnd = 30100;
    DataPort = platform::RandomPortInRange(DataPortStart, DataPortEnd);
    CommandPort = 21;
    Timeout = 20000;
    SendBufferSize = 2048;
    ServerTextEncoding = platform::TextEncoding::IsoLatin1();
    PassiveMode = true;
    FTPTransferType = "I";
    ShowInvisible = false;
    UseNameList = false;
    FileDelimiter = "/";
    FTPCRLF = "\r\n";
    ConnectionTimer = new FTPConnectionTimer(this);
    SessionStartTime = platform::Microseconds();
}

// ---- configuration ----

void FTPSessionClass::SetLoginInfo(const QString& server, const QString& user, const QString& password)
{
    ServerAddress = server;
    ServerUserID = user;
    ServerPassword = password;
}

void FTPSessionClass::AddFileName(const QString& name)
{
    Files.append(name);
}

void FTPSessionClass::SetLocalDirectoryPathName(const QString& path)
{
    LocalDirectory = path;
}

void FTPSessionClass::SetServerDirectoryPathName(const QString& path)
{
    ServerDirectory = path;
}

QString FTPSessionClass::GetNextFileName()
{
    if (Files.isEmpty())
        return {};
    return Files.takeLast();
}

void FTPSessionClass::SetTimeoutSeconds(int seconds)
{
    Timeout = static_cast<int>(qBound(qint64(INT_MIN), qint64(seconds) * 1000, qint64(INT_MAX)));
}

int FTPSessionClass::EffectiveTimeout() const
{
    return Timeout > 0 ? Timeout : 30000;
}

void FTPSessionClass::SetStatusReporting(bool on)
{
    if (!on)
        return;
    const auto& factory = GetFTPStatusFactory();
    if (!factory)
        return;
    // The receiver being replaced may be the one calling (from inside its own report): release it later.
    if (FTPStatusInstance && QCoreApplication::instance()) {
        ftp::ReleaseLater(std::shared_ptr<FTPStatusClass>(FTPStatusInstance.release()));
    }
    FTPStatusInstance = factory(this);
}

void FTPSessionClass::SetLocalFolderItem(const QString& absolutePath)
{
    const QFileInfo info(absolutePath);
    if (info.isDir()) {
        QString folder = info.absoluteFilePath();
        if (!folder.endsWith(FileDelimiter))
            folder += FileDelimiter;
        LocalDirectory = folder;
        return;
    }
    LocalDirectory = GetDirFromPath(info.absoluteFilePath());
    AddFileName(info.fileName());
}

void FTPSessionClass::SetDataPortRange(int start, int end)
{
    DataPortStart = start;
    DataPortEnd = end;
    DataPort = platform::RandomPortInRange(start, end);
}

void FTPSessionClass::NextDataPort()
{
    DataPort += 1;
    if (DataPort > DataPortEnd)
        DataPort = DataPortStart;
}

// ---- runs, sockets and timer ----

void FTPSessionClass::beginRun()
{
    m_runReported = false;
    ++m_runSerial;
    m_transfer = {};
    endTransferWait();
    m_heldCommand.clear(); // a command held by the run before is no part of this one
    m_holdReports = HoldReportsUntilLogon;
    HoldReportsUntilLogon = false;
    m_heldReports.clear();
    m_heldFailure.reset();
    m_runCut = Cut::None;
    if (!m_keepAlive) {
        m_keepAlive = weak_from_this().lock();
        if (m_keepAlive)
            ++s_runsInProgress;
    }
}

void FTPSessionClass::finishRun()
{
    m_runReported = true;
    if (m_keepAlive) {
        --s_runsInProgress;
        // Released from the event loop, never inside the handler or call that ended the run.
        ftp::ReleaseLater(std::move(m_keepAlive));
        m_keepAlive.reset();
    }
    if (RunEnded) {
        const std::function<void()> ended = std::move(RunEnded);
        RunEnded = nullptr;
        ended();
    }
}

// ---- reports held until log-on ----

bool FTPSessionClass::LoggingOn() const
{
    if (m_loggedOn)
        return false;
    const QString step = CurrentFTPStep.toUpper();
    return step == "CONNECT" || step == "USER" || step == "PASS";
}

void FTPSessionClass::markLoggedOn()
{
    m_loggedOn = true;
    replayHeldReports();
    if (RunLoggedOn) {
        const std::function<void()> loggedOn = std::move(RunLoggedOn);
        RunLoggedOn = nullptr;
        loggedOn();
    }
}

void FTPSessionClass::replayHeldReports()
{
    // A report may end up starting another run, which starts a list of its own: take this one first.
    std::vector<std::function<void(FTPStatusClass&)>> held;
    held.swap(m_heldReports);
    for (const auto& call : held)
        if (FTPStatusInstance)
            call(*FTPStatusInstance);
}

void FTPSessionClass::DeliverHeldReports()
{
    std::optional<QString> failure;
    failure.swap(m_heldFailure);
    m_holdReports = false;
    replayHeldReports();
    if (failure && FTPStatusInstance)
        FTPStatusInstance->Error_FTP(*failure);
}

void FTPSessionClass::makeSockets()
{
    dropSockets();
    m_replyLines = {};
    m_strayLines = 0;
    m_noopsUnanswered = 0;
    m_heldCommand.clear();
    m_loggedOn = false; // a new connection; a run that follows on the same one (the log-off) stays logged on
    m_quitAnswered = false;
    DataSocket = new FTPDataSocket(this);
    CommandSocket = new FTPCommandSocket(this);
}

void FTPSessionClass::connectControl()
{
    CommandSocket->Address = ServerAddress;
    CommandSocket->Port = CommandPort;
    CommandSocket->Connect();
}

void FTPSessionClass::dropTimer()
{
    if (!ConnectionTimer)
        return;
    ConnectionTimer->setMode(platform::Timer::ModeOff);
    ConnectionTimer->Session = nullptr;
    ConnectionTimer->deleteLater();
    ConnectionTimer = nullptr;
}

void FTPSessionClass::dropSockets()
{
    if (CommandSocket) {
        CommandSocket->Close();
        CommandSocket->Session = nullptr;
        CommandSocket->deleteLater();
        CommandSocket = nullptr;
    }
    if (DataSocket) {
        DataSocket->ReleaseConnection();
        DataSocket->Session = nullptr;
        DataSocket->deleteLater();
        DataSocket = nullptr;
    }
}
