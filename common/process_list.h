#pragma once
// The list of running processes as "ps -axww" prints it (all processes, full command lines), with each line's
// process name and id, a search by exact name and the forced quit of our own daemon.
//
// Layouts read (a header line first, one line per process, the id first, the command with its arguments last):
//   procps:  "  PID TTY      STAT   TIME COMMAND" / "  812 ?        Ss     0:00 /opt/Orrimo.app/Daemon Orrimo/Daemon
//   Orrimo" BSD:     "  PID TTY           TIME CMD"       / "  812 ??         0:00.02 /Applications/Orrimo.app/Daemon
//   Orrimo/Daemon Orrimo"
// Lines may end with LF, CR or CR LF. The columns before the command are counted from the header, so a wide
// PID or TIME column does not move the name; a line's name is the command's text after its last "/", cut before
// its first " -" (its options).
#include <QString>
#include <QStringList>
#include <functional>

// The daemon's process name and executable name.
inline const QString kDaemonProcessName = QStringLiteral("Daemon Orrimo");

class processX
{
public:
    int totalnumberprocess = -1; // process lines of the last list read; -1 before the first read
    int processnumber = 0;       // current line, from 1
    QString name;                // process name of the current line; empty when there is none
    int processID = 0;           // process id of the current line; -1 when there is none
    QString rett;                // the whole output of the last "ps -axww"

    virtual ~processX() = default;

    // Reads a fresh list; processnumber becomes 0.
    virtual void initialization();
    // Moves to process 1 (reads the list first when none was read).
    virtual void getfirstprocess();
    virtual bool getnextprocess();
    // Sets name and processID from process line i (1..totalnumberprocess); false, "" and -1 outside.
    virtual bool getprocess(int i);
    // Ends process `pid` at once (SIGKILL), only when it is our own daemon (see IsOwnDaemonProcess).
    // True when the signal was sent.
    virtual bool killprocess(int pid);
    virtual bool getpreviousprocess();
    // Reads a fresh list and moves to the first line whose name equals `processName` exactly (case-sensitive).
    // No match: processnumber 0, name "", processID -1, false.
    virtual bool findprocess(const QString& processName);

    // Reads a fresh list and gives the id of the first process named "Daemon Orrimo" that passes
    // IsOwnDaemonProcess, or -1. The process names on the list come from command lines, which any program
    // can set, so a match by name alone is never signalled.
    int findOwnDaemon();

private:
    QStringList m_lines;     // rett cut into lines; m_lines[0] is the header
    int m_commandField = -1; // blank-separated fields before the command, from the header; -1 when unknown
};

// What the list is read from: by default "ps -axww" run directly (no shell), waited for until it exits.
// Tests replace it with recorded outputs; an empty function restores ps.
void SetProcessListReader(std::function<QString()> reader);

// The output of "ps -axww" itself (empty when ps cannot run or does not end within 10 s), whatever the reader.
QString ReadProcessListFromPs();

// True when `pid` is above 1, belongs to this user and runs an executable named "Daemon Orrimo" (the last
// component of /proc/<pid>/exe, a trailing " (deleted)" ignored).
bool IsOwnDaemonProcess(qint64 pid);
