// The control connection's engine: cutting replies into lines, handing each line to the step machine of the
// session type, sending commands, the inactivity timer and the end of a run.
#include "ftp/ftp_command_socket.h"
#include "ftp/ftp_connection_timer.h"
#include "ftp/ftp_data_socket.h"
#include "ftp/ftp_session.h"
#include "ftp/reply.h"
#include "ftp/safe_names.h"
#include "platform/timer/timer.h"

#include <QTimer>
#include <array>
#include <utility>

namespace {

struct MachineEntry
{
    const char* sessionType;
    void (FTPSessionClass::*machine)(const QString&, int);
};

// One row per session type. A type without a machine here (a null entry) would end its launcher at once with an
// error text and have its reply lines dropped.
const std::array<MachineEntry, 31> kMachines = {{
    {"PutFile", &FTPSessionClass::ExecutePutFileSteps},
    {"PutDir", &FTPSessionClass::ExecutePutDirSteps},
    {"GetFile", &FTPSessionClass::ExecuteGetFileSteps},
    {"GetDir", &FTPSessionClass::ExecuteGetDirSteps},
    {"GetDirList", &FTPSessionClass::ExecuteGetDirListSteps},
    {"DeleteFile", &FTPSessionClass::ExecuteDeleteFileSteps},
    {"DeleteDir", &FTPSessionClass::ExecuteDeleteDirSteps},
    {"RenameFile", &FTPSessionClass::ExecuteRenameFileSteps},
    {"Logon", &FTPSessionClass::ExecuteLogonSteps},
    {"Logoff", &FTPSessionClass::ExecuteLogoffSteps},
    {"ChangeDir", &FTPSessionClass::ExecuteChangeDirSteps},
    {"ParentDir", &FTPSessionClass::ExecuteParentDirSteps},
    {"MakeDir", &FTPSessionClass::ExecuteMakeDirSteps},
    {"RemoveDir", &FTPSessionClass::ExecuteRemoveDirSteps},
    {"GetWorkingDir", &FTPSessionClass::ExecuteGetWorkingDirSteps},
    {"GetStatus", &FTPSessionClass::ExecuteStatusSteps},
    {"GetSystemInfo", &FTPSessionClass::ExecuteSystemInfoSteps},
    {"ChmodSingleFile", &FTPSessionClass::ExecuteChmodSingleFileSteps},
    {"RenameSingleFile", &FTPSessionClass::ExecuteRenameSingleFileSteps},
    {"AbortTransfer", &FTPSessionClass::ExecuteAbortTransferSteps},
    {"SITECommand", &FTPSessionClass::ExecuteSITESteps},
    {"DirectCommand", &FTPSessionClass::ExecuteDirectCommandSteps},
    {"DeleteSingleFile", &FTPSessionClass::ExecuteDeleteSingleFileSteps},
    {"GetSingleFile", &FTPSessionClass::ExecuteGetSingleFileSteps},
    {"PutSingleFile", &FTPSessionClass::ExecutePutSingleFileSteps},
    {"RestartGetSingleFile", &FTPSessionClass::ExecuteRestartGetSingleFileSteps},
    {"RestartPutSingleFile", &FTPSessionClass::ExecuteRestartPutSingleFileSteps},
    {"GetDirListImmediate", &FTPSessionClass::ExecuteGetDirListImmediateSteps},
    {"GetDirImmediate", &FTPSessionClass::ExecuteGetDirImmediateSteps},
    {"PutDirImmediate", &FTPSessionClass::ExecutePutDirImmediateSteps},
    {"DeleteDirImmediate", &FTPSessionClass::ExecuteDeleteDirImmediateSteps},
}};

const char* const kCompletionMessages[] = {
    "File has been deleted.",
    "The file list has been transferred.",
    "File Transfer Complete.",
    "File Rename Complete.",
    "The directory has been deleted.",
    "Directory Transfer Complete.",
    "Directory Change Complete.",
    "Empty Directory Removed.",
    "Directory Created.",
    "The working directory has been transferred.",
    "Logon Complete.",
    "Logoff Complete.",
    "Chmod Command Complete.",
    "System information received.",
};

const QString kLineTooLong = QStringLiteral("Error: The server sent a reply line longer than 64 KiB.");
const QString kReplyTooLong = QStringLiteral("Error: The server sent a reply of more than %1 lines during (%2): %3");
const QString kTooManyStrayLines =
    QStringLiteral("Error: The server sent more than %1 lines that answer no command during (%2): %3");
constexpr int kQuotedLength = 200; // of the reply's first line in that text

} // namespace

FTPSessionClass::Machine FTPSessionClass::MachineFor(const QString& sessionType)
{
    for (const MachineEntry& entry : kMachines)
        if (sessionType.compare(QLatin1String(entry.sessionType), Qt::CaseInsensitive) == 0)
            return entry.machine;
    return nullptr;
}

bool FTPSessionClass::MachineAvailable(const QString& sessionType)
{
    return MachineFor(sessionType) != nullptr;
}

bool FTPSessionClass::SuccessfulMessage(const QString& text)
{
    for (const char* message : kCompletionMessages)
        if (text.compare(QLatin1String(message), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---- receiving ----

void FTPSessionClass::receive(const QByteArray& bytes)
{
    Buffer += bytes;
    drainBuffer();
}

void FTPSessionClass::drainBuffer()
{
    ++m_receiving;
    while (!m_fullSessionEnded && CommandSocket) {
        const int end = Buffer.indexOf(FTPCRLF);
        if (end < 0) {
            if (Buffer.size() > ftpreply::kMaxReplyLine) {
                Buffer.clear();
                EndFTPSession(kLineTooLong);
            }
            break;
        }
        if (end > ftpreply::kMaxReplyLine) {
            Buffer.clear();
            EndFTPSession(kLineTooLong);
            break;
        }
        ParseCommandBuffer();
    }
    --m_receiving;
}

void FTPSessionClass::scheduleDrain()
{
    if (m_drainQueued)
        return;
    m_drainQueued = true;
    std::weak_ptr<FTPSessionClass> weak = weak_from_this();
    FTPSessionClass* self = this;
    const bool shared = !weak.expired();
    QTimer::singleShot(0, CommandSocket, [weak, self, shared] {
        auto guard = weak.lock();
        if (shared && !guard)
            return;
        self->m_drainQueued = false;
        self->drainBuffer();
    });
}

// A line alone never restarts the inactivity timer: only a step that moves on (NextFTPStep) or progress of the data
// connection does, so a server that keeps talking without answering (an endless multi-line reply, a preliminary
// reply sent again and again) still meets the time-out.
void FTPSessionClass::ParseCommandBuffer()
{
    const int end = Buffer.indexOf(FTPCRLF);
    if (end < 0)
        return;
    const QString line = ServerTextEncoding.decode(Buffer.left(end));
    Buffer.remove(0, end + FTPCRLF.size());
    const int code = ftpreply::ReplyCode(line);
    report([line](FTPStatusClass& receiver) { receiver.Response_FTP(line); });
    const bool local = std::exchange(m_localReplyFirst, false);
    const int place = local ? 0 : m_replyLines.Take(line);
    const bool tooLong = place > ftpreply::kMaxReplyLines;
    // A final reply may answer a NOOP of the end-of-transfer wait; one that answers none in the wait counts as a line
    // that answers no command.
    const bool finalReply = !local && ftpreply::IsOneLineReply(line) && !m_replyLines.InReply();
    const WaitReply waitReply = finalReply ? takeTransferWaitReply() : WaitReply::ToMachine;
    // Lines outside any reply (blank-led text before the greeting, say) count per step, so that a server that keeps
    // sending them meets an end before the time-out too.
    const bool stray = (!local && place == 0 && !ftpreply::IsOneLineReply(line)) || waitReply == WaitReply::Unasked;
    const bool tooManyStray = stray && ++m_strayLines > ftpreply::kMaxReplyLines;
    // A run that has reported its end (an open-session command that failed or timed out, too) sends nothing more.
    if (m_fullSessionEnded || runHasEnded())
        return;
    if (tooLong) {
        EndFTPSession(kReplyTooLong.arg(ftpreply::kMaxReplyLines)
                          .arg(CurrentFTPStep, m_replyLines.FirstLine().left(kQuotedLength)));
        return;
    }
    if (tooManyStray) {
        EndFTPSession(kTooManyStrayLines.arg(ftpreply::kMaxReplyLines).arg(CurrentFTPStep, line.left(kQuotedLength)));
        return;
    }
    if (waitReply != WaitReply::ToMachine)
        return;
    if (Machine machine = MachineFor(FTPSessionType))
        (this->*machine)(line, code);
}

void FTPSessionClass::ParseCommandBuffer(int code)
{
    if (m_fullSessionEnded || runHasEnded())
        return;
    if (Machine machine = MachineFor(FTPSessionType))
        (this->*machine)(QStringLiteral("x     "), code);
}

// ---- sending ----

void FTPSessionClass::NextFTPStep(const QString& step, const QString& command, const QString& status)
{
    if (!ConnectionTimer && CommandSocket)
        ConnectionTimer = new FTPConnectionTimer(this);
    ResetConnectionTimer();
    if (!continuesTransferWait(step))
        m_strayLines = 0;
    CurrentFTPStep = step;

    if (HasLineBreakOrNul(command)) {
        // Never let text from a setting or a listing smuggle a second command onto the connection.
        const QString verb = command.section(' ', 0, 0).section('\r', 0, 0).section('\n', 0, 0);
        EndFTPSession("Error: Refused to send a command containing CR, LF or NUL (" + verb.left(16) + ").");
        return;
    }

    if (command.compare("NOOP", Qt::CaseInsensitive) == 0) {
        // The local NOOP reply goes in front of any text already received, which is kept.
        Buffer.prepend(ServerTextEncoding.encode(ftpreply::kLocalNoopReply) + FTPCRLF);
        m_localReplyFirst = true; // no line of the server's: it takes no place in a multi-line reply
        ParseCommandBuffer();
        if (m_receiving == 0 && CommandSocket && Buffer.contains(FTPCRLF))
            scheduleDrain();
        return;
    }
    if (command.compare("FORCENOOP", Qt::CaseInsensitive) == 0)
        writeCommand("NOOP");
    else if (!command.isEmpty())
        writeCommand(command);

    if (FTPStatusInstance) {
        FTPStatusInstance->Session = this;
        const QString shown = command.contains("PASS", Qt::CaseInsensitive) ? QStringLiteral("PASS") : command;
        report([shown](FTPStatusClass& receiver) { receiver.Response_FTP(shown); });
        report([status](FTPStatusClass& receiver) { receiver.Status_FTP(status); });
    }
}

void FTPSessionClass::writeCommand(const QString& command)
{
    if (!CommandSocket)
        return;
    if (m_noopsUnanswered > 0) {
        m_heldCommand = command; // goes with the last answer (takeTransferWaitReply), or never when none comes
        return;
    }
    CommandSocket->Write(ServerTextEncoding.encode(command) + FTPCRLF);
}

void FTPSessionClass::ResetConnectionTimer()
{
    if (!ConnectionTimer)
        return;
    int period = EffectiveTimeout();
    if (m_transferRepliedAt >= 0) {
        // After the final reply of a transfer, nothing (data trickling in, a NOOP exchange) moves the end of the
        // wait for the data connection's close past the time-out counted from that reply.
        const double left = (m_transferRepliedAt - platform::Microseconds()) / 1000.0 + period;
        period = static_cast<int>(qBound(1.0, left, double(period)));
    }
    const bool uploadOnItsWay = DataSocket && DataSocket->MarkOutputProgress();
    ConnectionTimer->Start(period, uploadOnItsWay);
}

// ---- ending ----

void FTPSessionClass::EndFTPSession(const QString& message)
{
    if (m_runReported)
        return; // this run has already reported its end
    m_runReported = true;
    m_heldCommand.clear();
    const quint64 run = m_runSerial;
    if (DataSocket) {
        DataSocket->DiscardDownload();       // an unfinished download never reaches its final name
        DataSocket->AbortUnfinishedUpload(); // nor does the server take a cut upload for a whole file
    }
    dropTimer();
    if (m_holdReports && LoggingOn() && !message.isEmpty() && !SuccessfulMessage(message)) {
        // Held with the run's other reports: whoever started the run delivers it or starts the run again.
        m_heldFailure = message;
    } else if (FTPStatusInstance && !message.isEmpty()) {
        replayHeldReports();
        if (FTPStatusInstance && SuccessfulMessage(message))
            FTPStatusInstance->Successful_FTP(message);
        else if (FTPStatusInstance)
            FTPStatusInstance->Error_FTP(message);
    }
    if (run != m_runSerial)
        return; // the receiver started the next command on this session: it owns the connection now
    if (!IgnoreCancel) {
        dropSockets();
        m_fullSessionEnded = true;
    }
    finishRun();
}

void FTPSessionClass::CompleteOpenCommand(const QString& message)
{
    if (m_runReported)
        return;
    m_runReported = true;
    const quint64 run = m_runSerial;
    dropTimer();
    if (FTPStatusInstance)
        FTPStatusInstance->Successful_FTP(message);
    if (run == m_runSerial)
        finishRun();
}

bool FTPSessionClass::SocketsActive()
{
    if (!DataSocket) {
        EndFTPSession("Data Socket is no longer active.");
        return false;
    }
    if (!CommandSocket) {
        EndFTPSession("Command Socket is no longer active.");
        return false;
    }
    if (!CommandSocket->IsConnected()) {
        // A connection we ended with an answered QUIT is no cut, whatever runs on it next (a receiver's log-off).
        if (!m_quitAnswered)
            NoteRunCut(Cut::ConnectionLost);
        EndFTPSession("Connection Lost.");
        return false;
    }
    return true;
}

void FTPSessionClass::endLater(const QString& message)
{
    beginRun();
    std::weak_ptr<FTPSessionClass> weak = weak_from_this();
    FTPSessionClass* self = this;
    const bool shared = !weak.expired();
    const quint64 run = m_runSerial;
    QTimer::singleShot(0, [weak, self, shared, run, message] {
        auto guard = weak.lock();
        if ((shared && !guard) || self->m_runSerial != run)
            return;
        self->EndFTPSession(message);
    });
}
