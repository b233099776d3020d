#pragma once
// The system log (syslog(3)). Lines go out at a level in the framework's numbering, of which the programs use
// 1006 (information, LOG_INFO); the text is handed over only through "%s", never as a format.
// The identity is set once by the program (no spaces, so that `journalctl -t <identity>` finds the lines).
#include <QString>
#include <functional>

namespace platform {

constexpr int kLogInformation = 1006;

// Opens the log under `identity` (kept for the program's lifetime); lines carry the process id.
void OpenSystemLog(const QString& identity);

// Writes one line at `level` (1006 information; unknown levels are written as notices).
void SystemLog(int level, const QString& line);

// Replaces where lines go (tests read them); an empty function restores syslog(3).
using SystemLogSink = std::function<void(int level, const QString& line)>;
void SetSystemLogSink(SystemLogSink sink);

} // namespace platform
