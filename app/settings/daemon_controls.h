#pragma once
// The daemon controls of the "Upload preference" tab: where the daemon's executable is, how it is started, the
// soft-quit request file, and what "Show Console" opens.
#include <QString>
#include <QStringList>
#include <functional>

namespace orrimo {

// The folder that holds the application's bundle "Orrimo.app" (by default the parent of the running
// executable's folder); tests point it at a staged bundle. An empty function restores the default.
void SetApplicationFolder(std::function<QString()> folder);
QString ApplicationFolder();

// "<application folder>/Orrimo.app/Daemon Orrimo/Daemon Orrimo", or empty when the bundle, the daemon folder or
// the executable is missing.
QString DaemonExecutable();

// Starts the daemon's executable (no shell, no arguments); the daemon detaches by itself. False when it could
// not be started.
bool StartDaemon(const QString& executable);

// Writes the soft-quit request "QuitDaemon" (exactly "quit") into the private temporary folder, replacing one
// that is there. False when the folder or the file cannot be had.
bool WriteQuitRequest();

// What "Show Console" runs: a terminal emulator following the daemon's system-log lines. The launcher starts a
// program with arguments and says whether it started; tests replace it (an empty function restores it).
using ProgramLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;
void SetConsoleLauncher(ProgramLauncher launcher);

// The terminal emulators tried, in order, each with the arguments that make it run
// "journalctl -f -t Daemon-Orrimo".
QList<QStringList> ConsoleCommands();

// Whether the Alt (Option) key is held; tests replace it (an empty function restores it).
void SetAltKeyReader(std::function<bool()> reader);

} // namespace orrimo
