// Daemon Orrimo: publishes the calendars on its period without the user, as its preferences file says.
// Command-line arguments are ignored.
#include "daemon/daemon_start.h"
#include "platform/files/open_file_limit.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    platform::RaiseOpenFileLimit(); // a pass of many uploads runs a few sessions at once, each with some descriptors
    // Detaching forks, so it comes before any Qt object (and so any thread) exists.
    const orrimo::daemon::PreparedStart start = orrimo::daemon::PrepareAndDetach();
    if (start.exitStatus)
        return *start.exitStatus;
    QCoreApplication app(argc, argv);
    return orrimo::daemon::RunDaemon(app, start);
}
