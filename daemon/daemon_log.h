#pragma once
// The daemon's lines in the system log: written at the information level, and only while the preference
// "UseLogFile" is on. Start-up and configuration problems begin with "Daemon Orrimo: ", events of the upload
// job with "Orrimo application: ".
#include "daemon/daemon_globals.h"

#include <QString>

namespace orrimo::daemon {

inline const QString kStartupPrefix = QStringLiteral("Daemon Orrimo: ");
inline const QString kJobPrefix = QStringLiteral("Orrimo application: ");

// The identity under which the lines appear (`journalctl -t Daemon-Orrimo`).
inline const QString kLogIdentity = QStringLiteral("Daemon-Orrimo");

// Writes `line` when the log switch is on.
void Log(const Globals& g, const QString& line);
// "Orrimo application: " + text, when the log switch is on.
void LogJob(const Globals& g, const QString& text);

} // namespace orrimo::daemon
