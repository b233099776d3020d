#include "tools/launcher/launcher.h"

#include "common/process_list.h"
#include "platform/files/bundle.h"

#include <QProcess>

namespace tessaly {

LauncherServices SystemServices()
{
    LauncherServices services;
    // Our own daemon by its exact process name; a process of another user, or one that only carries the name in
    // its command line, is not ours and does not count.
    services.daemonRunning = [] { return processX().findOwnDaemon() > 0; };
    services.startDaemon = [](const QString& path) {
        // The daemon detaches itself at once; the launcher does not wait for it and never ends it.
        return QProcess::startDetached(path, QStringList());
    };
    return services;
}

void EventOpen(Already& window, const LauncherServices& services)
{
    window.show();
    if (services.daemonRunning()) {
        window.showMessage(kAlreadyRunning);
        return;
    }
    const platform::FolderItem executable = platform::BundledDaemon(kShippedBundleName);
    if (executable.isNull() || !services.startDaemon(executable.path())) {
        window.showMessage(kNotFound);
        return;
    }
    window.showMessage(kStarted);
}

} // namespace tessaly
