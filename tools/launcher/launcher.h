#pragma once
// Tessaly's whole run (the application's Open event): looks for a running daemon, starts the one in its own
// bundle when none runs, shows one of three messages and arms the window's timer, which quits 3 seconds later.
#include "tools/launcher/already.h"

#include <QString>
#include <functional>

namespace tessaly {

inline const QString kShippedBundleName = QStringLiteral("Tessaly.app");
inline const QString kAlreadyRunning = QStringLiteral("The daemon is already running...");
inline const QString kNotFound = QStringLiteral("The Daemon is not find at the correct path.");
inline const QString kStarted = QStringLiteral("The daemon is running...");

struct LauncherServices
{
    // Whether the user's own daemon runs: a process named "Daemon Orrimo" in the list of "ps -axww".
    std::function<bool()> daemonRunning;
    // Starts the executable at `path` with no arguments and without a shell; false when it cannot be started.
    std::function<bool(const QString& path)> startDaemon;
};

// The process list read from "ps -axww", and a detached start of the daemon (which detaches itself).
LauncherServices SystemServices();

void EventOpen(Already& window, const LauncherServices& services = SystemServices());

} // namespace tessaly
