// The single-command machines of an open session. Each starts at "START" (the local NOOP reply caused by its
// launcher), sends its command, and on the success code reports its completion text with CompleteOpenCommand;
// any other code ends the command with the reply-error text; a step it does not know, with "Unknown error during".
#include "ftp/ftp_data_socket.h"
#include "ftp/reply.h"
#include "ftp/step_frame.h"

#include <functional>

namespace {

// Everything in which one of these machines differs from the next. The callers build it afresh for
// each reply line, so it carries nothing from one line to the next; the progress lies in the
// session's CurrentFTPStep alone.
struct SingleCommand
{
    FTPSessionClass::ReplyFilter filter;
    QString commandStep;
    std::function<QString()> command; // evaluated at START (may take a name from the file list)
    QString status;
    std::function<bool(int)> success;
    QString completion;
};

// Takes one reply line through the machine. For a folder /a, the line "200 NOOP command
// successful." at START sends "CWD /a" whatever its code and makes CWD the step; a later "250
// Done." satisfies is(250) and completes, while "550 No." fails with that line.
void runSingle(FTPSessionClass& s, const QString& line, int code, const SingleCommand& c)
{
    // A line the filter turns down leaves the step as it is, so the machine goes on waiting for
    // the next one.
    if (!FTPSessionClass::AcceptsLine(line, c.filter))
        return;
    const QString step = s.CurrentFTPStep.toUpper();
    if (step == "START") {
        s.NextFTPStep(c.commandStep, c.command(), c.status);
    } else if (step == c.commandStep.toUpper()) {
        if (c.success(code))
            s.CompleteOpenCommand(c.completion);
        else
            s.FailWithReply(line);
    } else {
        s.FailUnknownStep();
    }
}

std::function<bool(int)> is(int expected)
{
    return [expected](int code) { return code == expected; };
}

} // namespace

void FTPSessionClass::ExecuteChangeDirSteps(const QString& line, int code)
{
    const QString folder = GetServerDirectoryPathName();
    runSingle(*this, line, code,
              {ReplyFilter::Space, "CWD", [folder] { return "CWD " + folder; }, "Change directory to: " + folder,
               is(250), "Directory Change Complete."});
}

void FTPSessionClass::ExecuteParentDirSteps(const QString& line, int code)
{
    // RFC 959 answers CDUP with 200; many servers answer 250.
    runSingle(*this, line, code,
              {ReplyFilter::Space, "CDUP", [] { return QStringLiteral("CDUP"); }, "Changing to parent directory.",
               [](int c) { return c == 250 || c == 200; }, "Directory Change Complete."});
}

void FTPSessionClass::ExecuteGetWorkingDirSteps(const QString& line, int code)
{
    // The path is stored before runSingle, which may report the completion for this same line, so
    // a receiver finds it in place. Filter, step and code are tested here as well, so that no
    // other line changes it; a 257 without a quoted path empties it.
    if (AcceptsLine(line, ReplyFilter::Dash) && CurrentFTPStep.compare("PWD", Qt::CaseInsensitive) == 0 && code == 257)
        CurrentWorkingDirectory = ftpreply::QuotedPath(line);
    runSingle(*this, line, code,
              {ReplyFilter::Dash, "PWD", [] { return QStringLiteral("PWD"); }, "Get working directory for ", is(257),
               "The working directory has been transferred."});
}

void FTPSessionClass::ExecuteMakeDirSteps(const QString& line, int code)
{
    const QString folder = GetServerDirectoryPathName();
    runSingle(*this, line, code,
              {ReplyFilter::Space, "MKD", [folder] { return "MKD " + folder; }, "Create directory: " + folder, is(257),
               "Directory Created."});
}

void FTPSessionClass::ExecuteRemoveDirSteps(const QString& line, int code)
{
    const QString folder = GetServerDirectoryPathName();
    runSingle(*this, line, code,
              {ReplyFilter::Space, "RMD", [folder] { return "RMD " + folder; }, "Delete: " + folder, is(250),
               "Empty Directory Removed."});
}

void FTPSessionClass::ExecuteChmodSingleFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Space))
        return;
    // START is handled here because the name is needed twice, in the command and in the status,
    // and must be taken from the list once. The filter comes before it, so that a rejected line
    // uses up no name.
    if (CurrentFTPStep.compare("START", Qt::CaseInsensitive) == 0) {
        const QString name = GetNextFileName();
        NextFTPStep("DONE", "SITE CHMOD " + ChmodMask + " " + name, "Change Mode of: " + name + " to: " + ChmodMask);
        return;
    }
    // Judges the DONE step; the empty command and status go unused, since START has returned
    // above.
    runSingle(*this, line, code,
              {ReplyFilter::Space, "DONE", [] { return QString(); }, QString(), is(200), "Chmod Command Complete."});
}

void FTPSessionClass::ExecuteRenameSingleFileSteps(const QString& line, int code)
{
    if (!AcceptsLine(line, ReplyFilter::Space))
        return;
    const QString step = CurrentFTPStep.toUpper();
    if (step == "START") {
        const QString oldName = GetNextFileName();
        NextFTPStep("TO", "RNFR " + oldName, "Renaming file." + oldName);
    } else if (step == "TO") {
        // RNFR only names the source; 350 asks for the target, and without it RNTO is not sent.
        if (code != 350)
            return FailWithReply(line);
        // The second call gives the new name, so the list must hold the old name and the new one
        // in that order: a, then b, sends "RNFR a" and "RNTO b".
        const QString newName = GetNextFileName();
        NextFTPStep("DONE", "RNTO " + newName, " to: " + newName);
    } else if (step == "DONE") {
        if (code != 250)
            return FailWithReply(line);
        CompleteOpenCommand("File Rename Complete.");
    } else {
        FailUnknownStep();
    }
}

void FTPSessionClass::ExecuteSITESteps(const QString& line, int code)
{
    const QString text = DirectCommand;
    runSingle(
        *this, line, code,
        {ReplyFilter::Space, "DONE", [text] { return "SITE " + text; }, text, is(200), "FTP SITE command complete"});
}

void FTPSessionClass::ExecuteDirectCommandSteps(const QString& line, int code)
{
    const QString text = DirectCommand;
    // The first digit decides, as the command is free text: 211 or 257 completes, 331 or 550 ends
    // as an error.
    runSingle(*this, line, code,
              {ReplyFilter::Space, "DONE", [text] { return text; }, text,
               [](int c) { return QString::number(c).startsWith('2'); }, "FTP Direct Command complete"});
}

void FTPSessionClass::ExecuteAbortTransferSteps(const QString& line, int code)
{
    // Any 226 reports the outcome, whether or not the server's line names the abort.
    runSingle(*this, line, code,
              {ReplyFilter::Space, "ABORT", [] { return QStringLiteral("ABOR"); }, "Aborting File Transfer", is(226),
               "Transfer Aborted"});
}

void FTPSessionClass::ExecuteStatusSteps(const QString& line, int code)
{
    runStatusMachine(line, code, false);
}

void FTPSessionClass::ExecuteSystemInfoSteps(const QString& line, int code)
{
    runStatusMachine(line, code, true);
}

// STAT and SYST open a data connection first: START, PASV | NOTPASV + PORT, NEXT, STATUS | SYSTEM.
void FTPSessionClass::runStatusMachine(const QString& line, int code, bool system)
{
    if (!AcceptsLine(line, ReplyFilter::Dash))
        return;
    const QString commandStep = system ? "SYSTEM" : "STATUS";
    const QString step = CurrentFTPStep.toUpper();
    if (step == "START") {
        StartDataConnection();
        return;
    }
    // The data connection's own steps come first. Handled means the line was used up there, Ready
    // that the connection is prepared and the command may follow, NotMine that the step is judged
    // below.
    switch (HandleDataConnectionStep(line, code)) {
    case DataStep::Handled:
        return;
    case DataStep::Ready:
        NextFTPStep("NEXT", "NOOP", "NOOP");
        return;
    case DataStep::NotMine:
        break;
    }
    if (step == "NEXT") {
        if (code != 200)
            return FailWithReply(line);
        if (system)
            NextFTPStep("SYSTEM", "SYST", "Get system information.");
        else
            NextFTPStep("STATUS", "STAT", "Get System Status");
    } else if (step == commandStep) {
        // A preliminary reply: the step stays, so the final reply is judged by this same branch,
        // and the data socket, if there is one, is polled meanwhile.
        if (code == 150 || code == 125) {
            if (DataSocket)
                DataSocket->Poll();
            return;
        }
        if (code != (system ? 215 : 211))
            return FailWithReply(line);
        CompleteOpenCommand("System information received.");
    } else {
        FailUnknownStep();
    }
}
