// The pieces every step machine shares: reply filters, the two error endings, the log-on head of a full session,
// the data-connection steps, the end-of-transfer wait and the endings. See step_frame.h for how to use them.
#include "ftp/step_frame.h"

#include "ftp/ftp_command_socket.h"
#include "ftp/ftp_data_socket.h"
#include "ftp/reply.h"
#include "platform/timer/timer.h"

#include <QHostAddress>
#include <QTimer>
#include <cmath>
#include <utility>

namespace {

// The shortest time between two NOOPs of the end-of-transfer wait, in microseconds.
constexpr double kNoopSpacingUs = 1e6;

} // namespace

// Tells whether a reply line is one a step may act on. A line that starts with a blank never is.
// The Dash filter takes lines shorter than four characters and those without '-' as the fourth;
// the other filter needs a blank there or a code standing alone. So "226-Done" fails both, while
// the "x     " that ParseCommandBuffer(int) hands over passes both.
bool FTPSessionClass::AcceptsLine(const QString& line, ReplyFilter filter)
{
    if (line.startsWith(' '))
        return false;
    if (filter == ReplyFilter::Dash)
        return line.size() < 4 || line[3] != '-';
    return (line.size() >= 4 && line[3] == ' ') || ftpreply::IsCodeAlone(line);
}

// The line itself has already left Buffer, so what is appended is whatever arrived behind it,
// often the rest of a multi-line reply. Buffer is only read here, not emptied.
QString FTPSessionClass::ReplyErrorText(const QString& line) const
{
    return "Error: " + line + "\n" + ServerTextEncoding.decode(Buffer);
}

void FTPSessionClass::FailWithReply(const QString& line)
{
    EndFTPSession(ReplyErrorText(line));
}

void FTPSessionClass::FailUnknownStep()
{
    EndFTPSession("Unknown error during (" + CurrentFTPStep + ").");
}

// Handled means the next command has gone out or the session has ended, so the machine must
// return. LoggedOn leaves CurrentFTPStep at USER or PASS with nothing sent: the caller has to
// start the next step itself. NotMine leaves the line to the caller's own steps.
FTPSessionClass::LogonHead FTPSessionClass::HandleLogonHead(const QString& line, int code)
{
    const QString step = CurrentFTPStep.toUpper();
    if (step == "CONNECT") {
        // A 530 greeting is no end yet: USER goes out as after a 220, and the answer to that
        // decides.
        if (code != 220 && code != 530) {
            FailWithReply(line);
            return LogonHead::Handled;
        }
        if (line.contains("Microsoft", Qt::CaseInsensitive))
            NT = true;
        NextFTPStep("USER", "USER " + ServerUserID, "Send UserID");
        return LogonHead::Handled;
    }
    if (step == "USER") {
        if (code == 230) { // logged on by the user name alone (RFC 959 5.4): no PASS
            markLoggedOn();
            return LogonHead::LoggedOn;
        }
        if (code != 331) {
            FailWithReply(line);
            return LogonHead::Handled;
        }
        NextFTPStep("PASS", "PASS " + ServerPassword, "Send Password");
        return LogonHead::Handled;
    }
    if (step == "PASS") {
        if (code != 230) {
            FailWithReply(line);
            return LogonHead::Handled;
        }
        markLoggedOn();
        return LogonHead::LoggedOn;
    }
    return LogonHead::NotMine;
}

// False means that no folder is set and nothing was sent, so the caller must move on by another
// step or the run stands still until the time-out.
bool FTPSessionClass::ChangeToServerDirectory()
{
    const QString folder = GetServerDirectoryPathName();
    if (folder.isEmpty())
        return false;
    NextFTPStep("CWD", "CWD " + folder, "Change directory to: " + folder);
    return true;
}

void FTPSessionClass::StartDataConnection()
{
    if (DataSocket)
        DataSocket->PrepareTransfer();
    // Must come before NextFTPStep, which restarts the inactivity timer: with the last transfer's
    // reply time still set, the new step would get only what was left of that wait.
    endTransferWait();
    // PASV waits for the server. NOTPASV uses the local NOOP reply, so its step, the listening and
    // the PORT command normally all run before this call returns.
    if (PassiveMode)
        NextFTPStep("PASV", "PASV", "Passive Mode");
    else
        NextFTPStep("NOTPASV", "NOOP", "");
}

// Ready means that the data connection is being opened (passive) or that the server took our PORT
// (active), and the caller sends the transfer command next. After Handled the caller only returns:
// a command is on its way or the session has ended.
FTPSessionClass::DataStep FTPSessionClass::HandleDataConnectionStep(const QString& line, int code)
{
    const QString step = CurrentFTPStep.toUpper();
    if (step == "PASV") {
        // Zero stands for no usable port, so a code other than 227 and a 227 without a readable
        // port fail in the same way.
        const int port = code == 227 ? ftpreply::PassivePort(line) : 0;
        if (port == 0 || !DataSocket || !CommandSocket) {
            FailWithReply(line);
            return DataStep::Handled;
        }
        SetPassivePort(port);
        return DataStep::Ready;
    }
    if (step == "NOTPASV") {
        if (code != 200) {
            FailWithReply(line);
            return DataStep::Handled;
        }
        // Listening comes before PORT for two reasons: the server may connect as soon as it has
        // the command, and the search for a free port may change DataPort, which BuildPortString
        // reads. On false the session has already ended with its error.
        if (!ListenForDataConnection())
            return DataStep::Handled;
        NextFTPStep("PORT", "PORT " + BuildPortString(), "Set data port to: " + QString::number(DataPort));
        return DataStep::Handled;
    }
    if (step == "PORT") {
        if (code != 200) {
            FailWithReply(line);
            return DataStep::Handled;
        }
        return DataStep::Ready;
    }
    return DataStep::NotMine;
}

bool FTPSessionClass::ListenForDataConnection()
{
    if (!DataSocket || !CommandSocket) {
        EndFTPSession(!DataSocket ? "Data Socket is no longer active." : "Command Socket is no longer active.");
        return false;
    }
    // Bind the control connection's own local address and accept only the control connection's peer.
    DataSocket->Address = CommandSocket->LocalAddress();
    DataSocket->AcceptFrom = QHostAddress(CommandSocket->RemoteAddress());
    // Both ends of the range count: 5000 to 5009 gives 10 tries. A range whose end lies below its
    // start still gives one.
    const qint64 span = qMax<qint64>(1, qint64(DataPortEnd) - DataPortStart + 1);
    int lastError = platform::TCPSocket::AddressInUseError;
    for (qint64 tried = 0; tried < span; ++tried) {
        DataSocket->Port = DataPort;
        if (DataSocket->ListenForTransfer())
            return true;
        lastError = DataSocket->LastErrorCode();
        // Only a port in use is a reason to try the next one; another error ends the search and is
        // the one reported.
        if (lastError != platform::TCPSocket::AddressInUseError)
            break;
        NextDataPort();
    }
    EndFTPSession(DataSocket->FailureText(lastError));
    return false;
}

// Clears what the previous transfer left (data, wait, start mark, announced size, final reply)
// before the command goes, so that nothing of it is taken for the new one. When
// AcceptTransferCommand returns false, nothing is sent here.
void FTPSessionClass::SendTransferCommand(const QString& step, const QString& command, const QString& status)
{
    if (DataSocket)
        DataSocket->FileData.clear();
    endTransferWait();
    m_transfer.started = false;
    m_transfer.announced = -1;
    m_transfer.finalReply.clear();
    if (!AcceptTransferCommand(command))
        return;
    NextFTPStep(step, command, status);
}

void FTPSessionClass::OnTransferStarted()
{
    if (!DataSocket)
        return;
    DataSocket->TransferAccepted();
    // Tested again because the call before may leave no data socket.
    if (DataSocket)
        DataSocket->Poll();
}

// Fixes the moment from which ResetConnectionTimer counts the rest of the wait. With a time-out of
// 30 s, a reset 12 s after this gives the timer 18 s, not 30.
void FTPSessionClass::MarkTransferReplied()
{
    m_transferRepliedAt = platform::Microseconds();
}

// The wait step calls this again on each NOOP answer, local or from the server, until the data
// connection has closed. Only Done lets the caller go on; after Waiting a later reply or timer
// brings it back here, and after Ended the session is over.
FTPSessionClass::TransferWait FTPSessionClass::WaitForTransferEnd(const QString& step, const QString& status)
{
    if (!DataSocket) {
        EndFTPSession("Data Socket is no longer active.");
        return TransferWait::Ended;
    }
    // Looked at before the time-out, so a close that is noticed late still counts as the end of
    // the transfer.
    if (DataSocket->TransferClosed()) {
        endTransferWait(); // the steps that follow get the whole time-out again
        return TransferWait::Done;
    }
    const double now = platform::Microseconds();
    // Set only when no final reply was marked before; later rounds keep the first moment, so NOOPs
    // cannot stretch the wait.
    if (m_transferRepliedAt < 0)
        m_transferRepliedAt = now;
    // The time-out is in milliseconds and the clock in microseconds: 30000 ms becomes 30000000.
    if (now - m_transferRepliedAt > EffectiveTimeout() * 1000.0) {
        NoteRunCut(Cut::TimedOut);
        EndFTPSession("Error: The connection timed out. Ending session.");
        return TransferWait::Ended;
    }
    m_transferWait.active = true;
    m_transferWait.step = step;
    if (m_noopsUnanswered > 0)
        return TransferWait::Waiting; // its answer, or the data connection's close, moves the wait on
    // A server that answers NOOP at once would otherwise drive this wait round as fast as its answers come: the
    // next NOOP goes a second after the last one, and the data connection's close ends the pause at once.
    const double sinceNoop = now - m_transferWait.noopAt;
    if (m_transferWait.noopAt < 0 || sinceNoop >= kNoopSpacingUs || !CommandSocket) {
        m_transferWait.noopAt = now;
        NextFTPStep(step, "FORCENOOP", status);
        // Counted only after the NOOP was written: writeCommand holds back every command while
        // this count is above zero, so counting first would hold the NOOP itself.
        if (CommandSocket)
            ++m_noopsUnanswered;
        return TransferWait::Waiting;
    }
    // A NOOP sent 0.4 s ago gives a pause of 600 ms. Rounding up keeps the timer from firing just
    // short of the full second, which would only start another tiny pause.
    resumeTransferWaitIn(static_cast<int>(std::ceil((kNoopSpacingUs - sinceNoop) / 1000.0)));
    return TransferWait::Waiting;
}

// Decides whom a final reply belongs to. Replies come in the order of the commands, so while NOOPs
// are unanswered the next one is a NOOP's: it drives the wait if that still runs, else it is
// swallowed (Taken). With none unanswered it is the machine's, or Unasked during the wait.
FTPSessionClass::WaitReply FTPSessionClass::takeTransferWaitReply()
{
    const bool inWait = m_transferWait.active && !runHasEnded() &&
                        CurrentFTPStep.compare(m_transferWait.step, Qt::CaseInsensitive) == 0;
    if (m_noopsUnanswered == 0)
        return inWait ? WaitReply::Unasked : WaitReply::ToMachine;
    --m_noopsUnanswered;
    if (inWait)
        return WaitReply::ToMachine;
    // The close can end the wait with a NOOP unanswered. A QUIT sent then is held; the NOOP's late
    // 200 is taken here and the QUIT goes out. Sent at once, it would have had that 200 read as
    // its answer.
    if (m_noopsUnanswered == 0 && !m_heldCommand.isEmpty()) {
        ResetConnectionTimer(); // the server gets the whole time-out for the command that goes now
        writeCommand(std::exchange(m_heldCommand, QString()));
    }
    return WaitReply::Taken;
}

void FTPSessionClass::resumeTransferWaitIn(int ms)
{
    if (!CommandSocket)
        return;
    // The timer is a child of the command socket, so one made for another connection is not used
    // again.
    if (!m_transferWaitTimer || m_transferWaitTimer->parent() != CommandSocket) {
        QTimer* timer = new QTimer(CommandSocket); // ends with the connection
        timer->setSingleShot(true);
        std::weak_ptr<FTPSessionClass> weak = weak_from_this();
        // A session not owned by a shared_ptr has an expired weak pointer from the start; only for
        // a shared one does a failed lock mean that it is gone.
        const bool shared = !weak.expired();
        QObject::connect(timer, &QTimer::timeout, CommandSocket, [weak, self = this, shared, timer] {
            auto guard = weak.lock();
            // The wait may have ended or moved to another step since the timer was started; a late
            // firing must not push the machine back into it.
            if ((shared && !guard) || self->m_transferWaitTimer != timer || !self->m_transferWait.active ||
                self->runHasEnded() ||
                self->CurrentFTPStep.compare(self->m_transferWait.step, Qt::CaseInsensitive) != 0)
                return;
            // The wait step takes the local NOOP reply as it takes the server's answer to a NOOP.
            self->NextFTPStep(self->m_transferWait.step, "NOOP", QString());
        });
        m_transferWaitTimer = timer;
    }
    // Starting a running timer replaces its remaining time, so onTransferClosed cuts a pause short
    // with 0.
    m_transferWaitTimer->start(ms);
}

// Leaves m_noopsUnanswered alone: those answers are still to come and must be taken off before the
// next command's reply.
void FTPSessionClass::endTransferWait()
{
    m_transferRepliedAt = -1;
    m_transferWait = {};
    if (m_transferWaitTimer)
        m_transferWaitTimer->stop();
}

// NextFTPStep asks this before it changes CurrentFTPStep. True for a further round of the same
// wait, where the count of stray lines goes on; were it reset each round, a server sending such
// lines between NOOP answers might never reach the limit.
bool FTPSessionClass::continuesTransferWait(const QString& step) const
{
    return m_transferWait.active && step.compare(m_transferWait.step, Qt::CaseInsensitive) == 0 &&
           CurrentFTPStep.compare(step, Qt::CaseInsensitive) == 0;
}

// Goes through the timer even for 0 ms, so the machine runs from the event loop and not inside the
// caller. The local NOOP reply then leads WaitForTransferEnd to the closed connection.
void FTPSessionClass::onTransferClosed()
{
    // The close decides the transfer now, whether or not the wait's NOOP has been answered.
    if (m_transferWait.active && CommandSocket)
        resumeTransferWaitIn(0);
}

void FTPSessionClass::SendQuit(const QString& status)
{
    NextFTPStep("QUIT", "QUIT", status);
}

void FTPSessionClass::HandleQuit(const QString& message)
{
    // The QUIT is answered: the connection is over, whether or not the server's close has arrived yet, so a
    // command started from the report finds no connection, and the session has ended, not been cut.
    m_quitAnswered = true;
    if (CommandSocket) {
        Buffer += CommandSocket->ReadAll();
        CommandSocket->Close();
    }
    EndFTPSession(message);
}

void FTPSessionClass::EndUnansweredQuit()
{
    // Handed to the machine as the QUIT step's reply, which takes any line.
    if (CurrentFTPStep.compare("QUIT", Qt::CaseInsensitive) == 0)
        ParseCommandBuffer(221);
}

// ---- data connection addressing ----

QString FTPSessionClass::BuildPortString() const
{
    const QString local = CommandSocket ? CommandSocket->LocalAddress() : QString();
    // PORT wants commas throughout and the port as two bytes: 5001 becomes "19,137", since 19 *
    // 256 + 137 = 5001.
    return QString(local).replace('.', ',') + "," + QString::number(DataPort / 256) + "," +
           QString::number(DataPort % 256);
}

int FTPSessionClass::CalculatePassivePort(const QString& line) const
{
    return ftpreply::PassivePort(line);
}

void FTPSessionClass::CalcSetPassivePort(const QString& line)
{
    SetPassivePort(CalculatePassivePort(line));
}

void FTPSessionClass::SetPassivePort(int port)
{
    if (!DataSocket || !CommandSocket)
        return;
    // Always the control connection's peer, whatever address a 227 reply names.
    DataSocket->ConnectForTransfer(CommandSocket->RemoteAddress(), port);
}

// ---- steps many machines share ----

void FTPSessionClass::SendTransferType()
{
    NextFTPStep("TYPE", "TYPE " + FTPTransferType, "Change transfer type.");
}

void FTPSessionClass::SendAsciiType()
{
    NextFTPStep("TYPE", "TYPE A", "Change transfer type to ASCII.");
}

// The 200 may be the server's answer to TYPE or the local reply to a NOOP step such as LOOP.
void FTPSessionClass::StartDataConnectionOn200(const QString& line, int code)
{
    if (code != 200)
        return FailWithReply(line);
    StartDataConnection();
}

bool FTPSessionClass::HandleOpenStart()
{
    if (CurrentFTPStep.compare("START", Qt::CaseInsensitive) != 0)
        return false;
    StartDataConnection();
    return true;
}

// Takes a session from the greeting through log-on and, if a folder is set, CWD to LOOP, which
// opens the data connection. True means the line was used up here; false leaves the transfer steps
// to the caller.
bool FTPSessionClass::HandleFileLoopHead(const QString& line, int code)
{
    switch (HandleLogonHead(line, code)) {
    case LogonHead::Handled:
        return true;
    case LogonHead::LoggedOn:
        if (!ChangeToServerDirectory())
            NextFTPStep("LOOP", "NOOP", "");
        return true;
    case LogonHead::NotMine:
        break;
    }
    const QString step = CurrentFTPStep.toUpper();
    if (step == "CWD") {
        if (code != 250)
            FailWithReply(line);
        else
            NextFTPStep("LOOP", "NOOP", "");
        return true;
    }
    if (step == "LOOP") {
        StartDataConnectionOn200(line, code);
        return true;
    }
    return false;
}

// Only a negative file count ends the session; zero still goes round once more.
void FTPSessionClass::NextFileOrQuit(const QString& loopStep)
{
    if (GetFileCount() < 0)
        return SendQuit("FTP Session Complete.");
    // Must come before NextFTPStep: the local NOOP reply runs the loop step inside that call, and
    // in active mode it may already listen on DataPort.
    if (!PassiveMode)
        NextDataPort();
    NextFTPStep(loopStep, "NOOP", "");
}

// A preliminary reply starts the data and leaves the step as it is, so that the 226 arrives here
// too. Any other code fails the download.
void FTPSessionClass::HandleDownloadReply(const QString& line, int code, const QString& endStep)
{
    if (code == 150 || code == 125) {
        NoteTransferStarted(line);
        return OnTransferStarted();
    }
    if (code != 226)
        return FailWithReply(line);
    m_transfer.finalReply = line;
    // Marked before NextFTPStep, which sets the timer by this moment and runs the end step at
    // once.
    MarkTransferReplied();
    NextFTPStep(endStep, "NOOP", "");
}

// False means either that the wait goes on or that the session has ended; the caller returns in
// both cases and goes on to the next file only after true.
bool FTPSessionClass::FinishDownload(const QString& line, int code)
{
    if (code != 200) {
        FailWithReply(line);
        return false;
    }
    // The wait is tied to the step name FILEEND, so the machine's end step must bear it: under
    // another name the server's NOOP answers would not be recognised as the wait's.
    if (WaitForTransferEnd("FILEEND", "Get file ") != TransferWait::Done || !AcceptDownloadEnd())
        return false;
    // Comes last, after the close and AcceptDownloadEnd, because it makes the download final;
    // until then EndFTPSession still discards it.
    if (!DataSocket->CommitDownload()) {
        EndFTPSession("Error writing local file: " + DataSocket->GetFileName());
        return false;
    }
    return true;
}

// Unlike a download, an upload has no wait for the close here: the server's 226 or 250 leads
// straight to AcceptStoreEnd, whose answer is returned. False after a 150 or 125 only means that
// the final reply is still to come.
bool FTPSessionClass::HandleStoreReply(const QString& line, int code)
{
    if (code == 150 || code == 125) {
        NoteTransferStarted(line);
        OnTransferStarted();
        return false;
    }
    if (code != 226 && code != 250) {
        FailWithReply(line);
        return false;
    }
    return AcceptStoreEnd(line);
}

// `steps` returns true once its part is complete, and onDone then takes over. On false, `handled`
// tells a line that was used from a step nobody knows, which ends the session with an error.
void FTPSessionClass::RunSharedSteps(const QString& line, int code, const SharedSteps& steps,
                                     const std::function<void()>& onDone)
{
    bool handled = false;
    if (steps(line, code, &handled))
        return onDone();
    if (!handled)
        FailUnknownStep();
}
