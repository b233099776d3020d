#pragma once
// FTPSessionClass: one FTP conversation with one server, driven only by events of the program's event loop.
//
// Two ways to use a session:
//  - a full session: configure it, then call one of the eight Start* launchers; it connects, logs on, does its
//    job, sends QUIT and ends with EndFTPSession, which reports to the receiver and closes both connections;
//  - an open session: Logon, then open-session commands one at a time (MakeDir, ChangeDir, ...), then Logoff.
//
// Lifetime. Create sessions with FTPSessionClass::Create (shared ownership). A started run keeps its session
// alive until the run has reported its end, so a caller may drop its reference right after the launcher returns.
// Every socket and timer event holds the session for the length of its handler, sockets and timers are released
// with deferred deletion, so nothing is destroyed while one of its own handlers runs. Each run (a launcher's job,
// Logon, Logoff, one open-session command) reports its end once; later ends of the same run are dropped.
//
// Step machines. Each session type (FTPSessionType) names one step machine, a member
// `void ExecuteXxxSteps(const QString& line, int code)` listed in the machine table (step_dispatch.cpp).
// ParseCommandBuffer hands it every reply line; the machine switches on CurrentFTPStep, moves on only through
// NextFTPStep and ends only through EndFTPSession (full sessions, failures) or CompleteOpenCommand (success of an
// open-session command). The shared pieces every machine uses are in step_frame.h: the reply filters, the log-on
// head, the data-connection steps, the end-of-transfer wait and the two endings. A machine returns right after it
// has ended its run. See machine_put_file.cpp for a complete machine built on the frame.
#include "ftp/ftp_directory.h"
#include "ftp/ftp_status.h"
#include "ftp/reply.h"
#include "platform/text/text_encoding.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FTPCommandSocket;
class FTPDataSocket;
class FTPConnectionTimer;
class QTimer;

// One entry of the upload walk list that GetFiles builds (enter a folder, send a file, leave a folder).
struct UploadWalkEntry
{
    enum Kind { EnterFolder, File, LeaveFolder };
    Kind kind = File;
    QString name; // folder or file name (empty for LeaveFolder)
    QString path; // local absolute path of a file (empty for the folder entries)
};

class FTPSessionClass : public std::enable_shared_from_this<FTPSessionClass>
{
public:
    // The preferred way to make a session (shared ownership, see Lifetime above).
    static std::shared_ptr<FTPSessionClass> Create(const QString& id = QString());
    static std::shared_ptr<FTPSessionClass> Create(const QString& id, const FTPStatusFactory& factory);

    FTPSessionClass();
    explicit FTPSessionClass(const QString& id);
    // A session whose receiver comes from `factory` instead of the registered one.
    FTPSessionClass(const QString& id, const FTPStatusFactory& factory);
    ~FTPSessionClass();
    FTPSessionClass(const FTPSessionClass&) = delete;
    FTPSessionClass& operator=(const FTPSessionClass&) = delete;

    // ---- fields ----
    QString ServerAddress;
    QString ServerUserID;
    QString ServerPassword;
    QString ServerDirectory;
    QString LocalDirectory;        // local folder path, ending with FileDelimiter ("/")
    QStringList Files;             // the file list; GetNextFileName takes the name added last
    QByteArray Buffer;             // control-connection text received and not yet parsed (server encoding)
    qint64 SendBufferSize = 2048;  // bytes per upload chunk
    qint64 BytesReceived = 0;      // kept for callers
    int CurrentDirectoryIndex = 0; // index in DirList of the folder a tree walk works on
    int CurrentFileIndex = 0;      // index in UploadWalk of the entry a tree upload is sending
    QString DirectoryFileList;     // raw text of the last listing fetched for the caller
    std::vector<FTPDirectoryClass> DirList;
    bool NT = false;                         // the greeting contained "Microsoft": listings in the DOS form
    QStringList Paths;                       // local paths parallel to the walk-list entries of Files
    std::vector<UploadWalkEntry> UploadWalk; // the typed upload walk list (GetFiles)
    int DataPortStart = 30003;
    int DataPortEnd = 30100;
    int DataPort = 30003;
    int Timeout = 20000; // inactivity time-out in ms; 0 or less means 30 s where it is used
    bool UseNameList = false;
    QString ChmodMask;
    platform::TextEncoding ServerTextEncoding = platform::TextEncoding::IsoLatin1();
    bool ShowInvisible = false;
    int CommandPort = 21;
    int PassivePort = 0;
    bool IgnoreCancel = false; // true: an open session; EndFTPSession leaves the sockets open
    QByteArray FTPCRLF = "\r\n";
    std::unique_ptr<FTPStatusClass> FTPStatusInstance;
    QString FTPSessionType;
    QString FileDelimiter = "/";
    int FileCount = 0;
    QString DeleteDirectory;
    FTPDataSocket* DataSocket = nullptr;
    QString CurrentWorkingDirectory;
    QString CurrentFTPStep;
    FTPConnectionTimer* ConnectionTimer = nullptr;
    FTPCommandSocket* CommandSocket = nullptr;
    QString ID;
    bool PassiveMode = true;
    QString FTPTransferType = "I";
    QStringList FileFolderItems; // kept for callers
    double SessionStartTime = 0;
    qint64 RestartByteCount = 0;
    QString DirectCommand;
    // Called once when the run in progress has ended and its result handler started no further run on this session
    // (a full session has closed its connections by then), then cleared. Whoever starts the run sets it first.
    std::function<void()> RunEnded;
    // Called once when the run in progress has logged on (after the reports held until then went out), then cleared.
    // Whoever starts the run may set it first; it is not called for a run that never logs on.
    std::function<void()> RunLoggedOn;
    // Read and cleared when the next run starts. True: that run's reports (replies, steps and statuses) wait until it
    // has logged on, and then reach the receiver in order; a failure before its log-on completed (see LoggingOn) is
    // held with them, so that whoever started the run may start it again (a new run drops what the last one held) or
    // let the failure through (DeliverHeldReports).
    bool HoldReportsUntilLogon = false;

    // The current connection has logged on (its PASS, or its USER alone, was answered with 230); a run that follows
    // on it, such as the log-off a receiver starts from the report, keeps this.
    bool LoggedOn() const { return m_loggedOn; }
    // The current run is connecting or logging on: it has not logged on and stands at CONNECT, USER or PASS.
    bool LoggingOn() const;
    // A failure before log-on is held (see HoldReportsUntilLogon).
    bool HasHeldFailure() const { return m_heldFailure.has_value(); }
    // The failure text held (empty when none is).
    QString HeldFailure() const { return m_heldFailure.value_or(QString()); }
    // Hands the held reports and then the held failure to the receiver.
    void DeliverHeldReports();
    // How the last run ended, when not by a reply of the server (or a decision of its own on one): cut, by a
    // connection the server closed or reset, or by the time-out.
    enum class Cut { None, ConnectionLost, TimedOut };
    Cut RunCut() const { return m_runCut; }
    // Called just before the run ends for that cause (the first cause noted stands).
    void NoteRunCut(Cut cut)
    {
        if (m_runCut == Cut::None)
            m_runCut = cut;
    }

    // ---- configuration ----
    void SetLoginInfo(const QString& server, const QString& user, const QString& password);
    void AddFileName(const QString& name);
    void SetLocalDirectoryPathName(const QString& path);
    void SetServerDirectoryPathName(const QString& path);
    QString GetLocalDirectoryPathName() const { return LocalDirectory; }
    QString GetServerDirectoryPathName() const { return ServerDirectory; }
    QString GetNextFileName();
    int GetFileCount() const { return static_cast<int>(Files.size()) - 1; }
    void SetTimeoutSeconds(int seconds);
    void SetStatusReporting(bool on);
    void SetServerEncoding(const platform::TextEncoding& encoding) { ServerTextEncoding = encoding; }
    // A local file (its folder becomes LocalDirectory and its name is added) or folder (becomes LocalDirectory).
    void SetLocalFolderItem(const QString& absolutePath);
    void SetDataPortRange(int start, int end);
    void NextDataPort();

    // ---- full-session launchers ----
    void StartPutFile();
    void StartPutDir();
    void StartGetFile();
    void StartGetDir();
    void StartGetDirList();
    void StartDeleteFile();
    void StartDeleteDir();
    void StartRenameFile();

    // ---- open session ----
    void Logon();
    void Logoff();
    void ChangeDir();
    void ChmodSingleFile();
    void DeleteDir();
    void DeleteSingleFile();
    void GetDir();
    void GetDirList();
    void GetSingleFile();
    void GetStatus();
    void GetSystemInfo();
    void GetWorkingDir();
    void MakeDir();
    void PutDir();
    void PutSingleFile();
    void RemoveDir();
    void RenameSingleFile();
    void ParentDir();
    void AbortTransfer();
    void SITECommand(const QString& command);
    void DirectCommandLaunch(const QString& command); // the launcher the protocol calls DirectCommand
    void RestartGetSingleFile();
    void RestartPutSingleFile();

    // ---- control connection and dispatch ----
    // Text as it arrives on the control connection: kept in Buffer, and every complete reply line handed on
    // (ParseCommandBuffer) while the session goes on.
    void receive(const QByteArray& bytes);
    void ParseCommandBuffer();
    void ParseCommandBuffer(int code);
    void NextFTPStep(const QString& step, const QString& command, const QString& status);
    void ResetConnectionTimer();
    void EndFTPSession(const QString& message);
    static bool SuccessfulMessage(const QString& text);
    bool SocketsActive();
    QString GetCurrentFTPStep() const { return CurrentFTPStep; }
    QString GetFTPSessionType() const { return FTPSessionType; }
    // Whether a step machine exists for the session type (launchers of missing machines end at once).
    static bool MachineAvailable(const QString& sessionType);
    // Sessions with a run in progress (in this thread), log-offs included.
    static int RunsInProgress() { return s_runsInProgress; }

    // ---- data connection addressing ----
    QString BuildPortString() const;
    int CalculatePassivePort(const QString& line) const;
    void CalcSetPassivePort(const QString& line);
    void SetPassivePort(int port);

    // ---- listings ----
    // The index of the first DirList record that names the same server path as `name` (both compared normalised,
    // so "/www/cal/" finds "/www/cal"); -1 when there is none.
    int GetCurrentDirectoryIndex(const QString& name) const;
    static FTPParsedDirListLineClass ParseDirListLine(const QString& line);
    // The listing cut into lines: each ends at LF, a CR just before it dropped; a lone CR is part of its line (and
    // of a name, which is then refused as unsafe). The last piece is what follows the last LF (empty when the
    // listing ends with one).
    static QStringList ListingLines(const QString& listing);

    // ---- local paths ----
    // Appends the upload walk list of the item at `path` to UploadWalk, Files and Paths. Returns false after
    // ending the session with an error text (missing path, tree too deep).
    bool GetFiles(const QString& prefix, const QString& path);
    QString GetDirFromPath(const QString& path) const;
    QString UpOneLocalDirectory(const QString& path) const;
    static QString GetFileFromPath(const QString& path);
    void DeleteLocalFile(const QString& name);

    // ---- step machines (one per session type) ----
    void ExecutePutFileSteps(const QString& line, int code);
    void ExecuteLogonSteps(const QString& line, int code);
    void ExecuteLogoffSteps(const QString& line, int code);
    void ExecuteChangeDirSteps(const QString& line, int code);
    void ExecuteParentDirSteps(const QString& line, int code);
    void ExecuteGetWorkingDirSteps(const QString& line, int code);
    void ExecuteMakeDirSteps(const QString& line, int code);
    void ExecuteRemoveDirSteps(const QString& line, int code);
    void ExecuteChmodSingleFileSteps(const QString& line, int code);
    void ExecuteRenameSingleFileSteps(const QString& line, int code);
    void ExecuteSITESteps(const QString& line, int code);
    void ExecuteDirectCommandSteps(const QString& line, int code);
    void ExecuteAbortTransferSteps(const QString& line, int code);
    void ExecuteStatusSteps(const QString& line, int code);
    void ExecuteSystemInfoSteps(const QString& line, int code);
    void ExecuteGetDirListSteps(const QString& line, int code);
    void ExecuteGetDirListImmediateSteps(const QString& line, int code);
    void ExecuteDeleteFileSteps(const QString& line, int code);
    void ExecuteDeleteSingleFileSteps(const QString& line, int code);
    void ExecutePutDirSteps(const QString& line, int code);
    void ExecutePutDirImmediateSteps(const QString& line, int code);
    void ExecutePutSingleFileSteps(const QString& line, int code);
    void ExecuteDeleteDirSteps(const QString& line, int code);
    void ExecuteDeleteDirImmediateSteps(const QString& line, int code);
    void ExecuteGetFileSteps(const QString& line, int code);
    void ExecuteGetSingleFileSteps(const QString& line, int code);
    void ExecuteGetDirSteps(const QString& line, int code);
    void ExecuteGetDirImmediateSteps(const QString& line, int code);
    void ExecuteRestartPutSingleFileSteps(const QString& line, int code);
    void ExecuteRestartGetSingleFileSteps(const QString& line, int code);
    void ExecuteRenameFileSteps(const QString& line, int code);

    // ---- the step-machine frame (step_frame.cpp; see step_frame.h) ----
    enum class ReplyFilter { Dash, Space };
    // The dash (hyphen) test: act on a line unless it begins with a blank or its 4th character is "-".
    // The space (blank) test: act only on a line that does not begin with a blank and whose 4th character is a blank,
    // or on a line of the code alone ("226").
    static bool AcceptsLine(const QString& line, ReplyFilter filter);
    // "Error: " + line + end of line + the rest of Buffer.
    QString ReplyErrorText(const QString& line) const;
    // Ends the run with the reply-error text (wrong-code ending).
    void FailWithReply(const QString& line);
    // Ends the run with "Unknown error during (" + step + ")." (unmatched-step ending).
    void FailUnknownStep();

    // Log-on head of a full session (steps CONNECT, USER, PASS).
    enum class LogonHead { NotMine, Handled, LoggedOn };
    // Handles the line when CurrentFTPStep is CONNECT, USER or PASS. LoggedOn: PASS was answered with 230, or USER
    // was (the server needs no password, and PASS is not sent), and the machine now runs its first job step. Handled:
    // the line was consumed (a command was sent or the run ended).
    LogonHead HandleLogonHead(const QString& line, int code);
    // Sends "CWD " + ServerDirectory (step "CWD") when it is not empty and returns true; false when it is empty.
    bool ChangeToServerDirectory();

    // Data-connection steps. StartDataConnection is the choice step: "PASV" with PASV, or "NOTPASV" through the
    // local NOOP. HandleDataConnectionStep handles the steps PASV (227: connect to the reply's port on the control
    // connection's peer), NOTPASV (listen on DataPort, then "PORT ..."), and PORT (200).
    enum class DataStep { NotMine, Handled, Ready };
    void StartDataConnection();
    // Ready: the data connection is being opened (passive) or the listener is up and PORT was accepted (active);
    // the machine now sends its transfer command. Handled: the line was consumed (command sent or run ended).
    DataStep HandleDataConnectionStep(const QString& line, int code);
    // Opens the active-mode listener on DataPort (moving on with NextDataPort while the port is in use, at most
    // once round the range). False after ending the run with the data socket's failure text and 105.
    bool ListenForDataConnection();
    // Sends a transfer command (STOR, RETR, LIST, ...): empties the data socket's transfer buffer first; a download
    // or listing whose data connection had bytes before it fails instead (AcceptTransferCommand).
    void SendTransferCommand(const QString& step, const QString& command, const QString& status);
    // The server answered the transfer command with 150 or 125: lets an upload start and polls the data socket.
    void OnTransferStarted();

    // End-of-transfer wait (downloads and listings): call on code 200 in the end step after the 226 reply.
    enum class TransferWait { Done, Waiting, Ended };
    // Done: the data connection has closed and its data was handed over (also while the wait's NOOP is unanswered:
    // the session takes its answer before it sends its next command). Waiting: "FORCENOOP" was sent, at most one a
    // second, and the same step waits for its answer or the close. Ended: the data side did not close within
    // Timeout since the 226 reply. A reply that answers none of the wait's NOOPs never reaches the machine: it counts
    // as a line that answers no command.
    TransferWait WaitForTransferEnd(const QString& step, const QString& status = QString());
    // Marks the moment the server reported the end of a transfer (226), which bounds the wait above.
    void MarkTransferReplied();

    // Endings. SendQuit: step "QUIT" with "QUIT". HandleQuit: reads what is pending on the control connection and
    // ends the session with the completion message. CompleteOpenCommand: success of an open-session command (stops
    // and drops the timer, reports `message` to Successful_FTP, leaves the connection open).
    void SendQuit(const QString& status);
    void HandleQuit(const QString& message);
    void CompleteOpenCommand(const QString& message);

    // Steps many machines share (step_frame.cpp).
    // Step "TYPE" with "TYPE " + FTPTransferType ("Change transfer type."), or with "TYPE A" ("Change transfer type
    // to ASCII.").
    void SendTransferType();
    void SendAsciiType();
    // A step whose 200 opens the data connection (the TYPE or LOOP step before a transfer); any other code fails.
    void StartDataConnectionOn200(const QString& line, int code);
    // Open session: step START opens the data connection. False when the step is not START.
    bool HandleOpenStart();
    // Head of a full session that handles the file list name by name: the log-on head, then CWD (250) when
    // ServerDirectory is set, then LOOP (200) opens the data connection. False when the step is not one of these.
    bool HandleFileLoopHead(const QString& line, int code);
    // A name of the file list is done: QUIT ("FTP Session Complete.") when none is left; otherwise (the next data
    // port in active mode) step `loopStep` through the local NOOP.
    void NextFileOrQuit(const QString& loopStep);
    // The reply to a download or listing command: 150 or 125 start it; 226 marks the reply and enters `endStep`
    // through the local NOOP; any other code fails.
    void HandleDownloadReply(const QString& line, int code, const QString& endStep);
    // Step FILEEND of a download: 200, the end-of-transfer wait ("Get file "), then the file is put in place.
    // True when it is; false when the line was otherwise handled (waiting, or the run ended).
    bool FinishDownload(const QString& line, int code);
    // The reply to STOR: 150 or 125 start sending; true on 226 or 250 when the file went over the data connection
    // (AcceptStoreEnd); any other code fails.
    bool HandleStoreReply(const QString& line, int code);

    // Success needs the bytes (transfer_outcome.cpp): the one verdict every storing and retrieving machine takes
    // on the end of its transfer. NoteTransferStarted: the transfer command was answered 150 or 125 (a 150 that
    // announces "(N bytes)" sets the size a download from the start must have). AcceptStoreEnd: a STOR's final
    // 2xx stands only after the 1xx, with the whole file written and our output ended after its last byte.
    // AcceptDownloadEnd: after the 226 and the data connection's close, the download holds what was announced
    // (or, resumed, what SIZE gave). ExpectResume: a resumed download's local length before it and the server
    // file's size (-1 unknown). AcceptTransferCommand: the transfer command may be written, since no byte came on
    // a download's or listing's data connection before it. The Accept functions return false after ending the run
    // with an error text.
    bool AcceptTransferCommand(const QString& command);
    void NoteTransferStarted(const QString& line);
    bool AcceptStoreEnd(const QString& line);
    bool AcceptDownloadEnd();
    void ExpectResume(qint64 localLength, qint64 serverSize);
    // QUIT was answered by a close, or not at all within the time-out: the job was done before QUIT, so the QUIT
    // step ends the run with its completion message as a reply would.
    void EndUnansweredQuit();
    // Runs the steps a machine's full and open forms share: `onDone` when they report the job done, the
    // unmatched-step ending when the step is not one of them.
    using SharedSteps = std::function<bool(const QString& line, int code, bool* handled)>;
    void RunSharedSteps(const QString& line, int code, const SharedSteps& steps, const std::function<void()>& onDone);

    // The serial number of the current run; RunGoesOn tells whether that run is still the one in progress and has
    // not ended (a call that may end the run, such as GetFiles or the data socket's PutFileName, is followed by it).
    quint64 CurrentRun() const { return m_runSerial; }
    bool RunGoesOn(quint64 run) const { return run == m_runSerial && !m_runReported; }

    // Remote folder-tree walk shared by the tree deletion and tree download machines (tree_walk.cpp).
    enum class TreeKind { Delete, Download };
    // Handles the walk steps CWD, PWD, LIST, NEXTSUBDIR and the data-connection steps of a subfolder (NEXTPASV,
    // NEXTNOTPASV, NEXTPORT for deletions; NEXTSUBPASV, NEXTSUBNOTPASV, NEXTSUBPORT for downloads). LIST's 226
    // enters `loopStep` through the local NOOP reply. Returns false when the step is not one of these.
    bool HandleWalkStep(TreeKind kind, const QString& loopStep, const QString& line, int code);
    // The index of the record of CurrentWorkingDirectory, which becomes CurrentDirectoryIndex; -1 after ending the
    // run with an error text (no record, or the folder's listing held a name that is not one safe component).
    int WalkRecordIndex();
    // Step PARENT: the server accepted CDUP (250, or RFC 959's 200). Takes the left folder's record out of DirList
    // and gives its name. False after ending the run.
    bool LeaveWalkFolder(const QString& line, int code, QString* leftName);
    // Local folders of a tree download: makes (or reuses) the folder `name` inside LocalDirectory and enters it;
    // climbs back to the folder that was current before. False after ending the run with an error text.
    bool EnterLocalFolder(const QString& name);
    bool LeaveLocalFolder();
    // The local folder of a tree download's top server folder: a folder of the same name inside LocalDirectory, or,
    // for the server's root, which has no name, LocalDirectory itself. False after ending the run.
    bool EnterLocalTopFolder(const QString& serverFolder);

    // True once a full session has ended (no further reply line reaches its machine).
    bool HasEnded() const { return m_fullSessionEnded; }
    // Effective time-out in ms (Timeout, or 30 s when Timeout is 0 or less).
    int EffectiveTimeout() const;

private:
    friend class FTPCommandSocket;
    friend class FTPDataSocket;
    friend class FTPConnectionTimer;
    using Machine = void (FTPSessionClass::*)(const QString&, int);
    static Machine MachineFor(const QString& sessionType);

    void initDefaults();
    void beginRun();
    void finishRun();
    // A run was started on this session and has reported its end: its machine gets no further reply line.
    bool runHasEnded() const { return m_runSerial > 0 && m_runReported; }
    void makeSockets();
    void connectControl();
    void dropTimer();
    void dropSockets();
    void drainBuffer();
    void scheduleDrain();
    // Ends a new run from the event loop with `message` (never inside the launcher's own call).
    void endLater(const QString& message);
    void launchFullSession(const QString& launcher, const QString& type, const QString& firstStep,
                           const QString& status);
    void launchOpenCommand(const QString& launcher, const QString& type, const QString& firstStep,
                           const QString& status);
    void runStatusMachine(const QString& line, int code, bool system);
    bool getFilesAt(const QString& path, const QString& topCanonical, int depth);
    // Tree upload: builds the walk list from LocalDirectory (false after ending the run), and runs the per-entry
    // cycle both forms share (true when the walk is done; *handled false when the step is not one of the cycle).
    bool buildPutDirWalk();
    bool runPutDirEntry(const QString& line, int code, bool* handled);
    // Tree deletion: the walk and deletion steps both forms share (true at the top folder's RMD 250).
    bool runDeleteDirSteps(const QString& line, int code, bool* handled);
    // File download: the steps both forms share (true when a file is complete and in place).
    bool runGetFileSteps(const QString& line, int code, bool* handled);
    // Tree download: the top folder, and the walk and file steps both forms share (true when the top is left).
    void enterGetDirTop();
    bool runGetDirSteps(const QString& line, int code, bool* handled);

    // Hands a transcript report (a reply line, a command step) to a receiver that reads them, or holds it while the
    // run holds its reports until log-on.
    template <class Call> void report(Call&& call)
    {
        if (!FTPStatusInstance || !FTPStatusInstance->ReadsTranscript())
            return;
        if (m_holdReports && !m_loggedOn) {
            m_heldReports.emplace_back(std::forward<Call>(call));
            return;
        }
        call(*FTPStatusInstance);
    }
    // The run has logged on: what it held reaches the receiver.
    void markLoggedOn();
    void replayHeldReports();

    std::shared_ptr<FTPSessionClass> m_keepAlive; // held while a run is in progress
    bool m_holdReports = false;                   // the current run holds its reports until log-on
    bool m_loggedOn = false;
    std::vector<std::function<void(FTPStatusClass&)>> m_heldReports;
    std::optional<QString> m_heldFailure;
    Cut m_runCut = Cut::None;
    static inline thread_local int s_runsInProgress = 0;
    bool m_runReported = true; // the current run has reported its end
    quint64 m_runSerial = 0;   // counts the runs started on this session
    bool m_fullSessionEnded = false;
    bool m_quitAnswered = false;       // the current connection ended with its QUIT answered
    int m_receiving = 0;               // depth of the control receive loop
    ftpreply::ReplyLines m_replyLines; // where the control connection's multi-line replies begin and end
    int m_strayLines = 0;              // lines that answered no command since the step began
    bool m_localReplyFirst = false;    // Buffer begins with the local NOOP reply
    bool m_drainQueued = false;
    double m_transferRepliedAt = -1; // Microseconds() of the last 226, -1 when none
    // What the current transfer command was told and must deliver (transfer_outcome.cpp).
    struct TransferExpectation
    {
        bool started = false;     // a 150 or 125 answered the transfer command
        qint64 announced = -1;    // the "(N bytes)" of that reply, -1 when none
        QString finalReply;       // the 226 line of a download
        qint64 resumeOffset = -1; // a resumed download: the local file's length before it, -1 otherwise
        qint64 resumeTotal = -1;  // the size SIZE gave for the resumed file, -1 unknown
    };
    TransferExpectation m_transfer;
    // The end-of-transfer wait: its step, and when its last NOOP went.
    struct TransferWaitState
    {
        bool active = false; // the machine stands in the wait step after the transfer's final reply
        QString step;
        double noopAt = -1; // Microseconds() of the last NOOP sent, -1 when none
    };
    TransferWaitState m_transferWait;
    // The wait's one timer (a child of the control connection): the pause before the next NOOP, or the turn of the
    // event loop after the data connection's close. Started again, never made anew, whatever the server sends.
    QPointer<QTimer> m_transferWaitTimer;
    // NOOPs the wait sent that the server has not answered yet; counted per connection, across runs. While any is
    // unanswered the next command waits in m_heldCommand, and the server's final replies are taken as their answers.
    int m_noopsUnanswered = 0;
    QString m_heldCommand;
    // What the wait makes of a final reply of the server's (ParseCommandBuffer): the machine's to handle (an answer
    // to the wait's NOOP in the wait step, or any reply outside the wait), taken (an answer outside the wait step;
    // the command held for it goes when it was the last), or unasked (in the wait step, answering none of its NOOPs).
    enum class WaitReply { ToMachine, Taken, Unasked };
    WaitReply takeTransferWaitReply();
    // Runs the wait step again `ms` from now, from the event loop, on the wait's one timer.
    void resumeTransferWaitIn(int ms);
    void endTransferWait();
    // NextFTPStep of `step` is the wait running its own step again: the count of lines that answer no command goes on.
    bool continuesTransferWait(const QString& step) const;
    // Writes a command on the control connection, or holds it while a NOOP of the wait is unanswered.
    void writeCommand(const QString& command);
    // The data connection of the transfer has closed and handed its data over.
    void onTransferClosed();
    int m_walkDepth = 0;        // folders a tree walk stands below its top folder
    QStringList m_localFolders; // local folders a tree download has entered (for climbing back)
    bool m_madeFolder = false;  // a tree upload made the folder it is entering (a second 550 is an error)
};
