#include "daemon/soft_quit.h"

#include "daemon/daemon_lock.h"
#include "daemon/daemon_log.h"
#include "daemon/date_store.h"
#include "platform/timer/timer.h"

#include <QFile>
#include <QFileInfo>

namespace orrimo::daemon {

void WatcherTick(Globals& g)
{
    if (!KeepDaemonLock(g)) {
        // A request in the folder now belongs to the daemon that holds the lock: it is left alone.
        if (g.fichierencours == 0) {
            SaveUploadDates(g);
            g.requestQuit(0);
            return;
        }
    } else if (!g.temporaryFolder.isEmpty()) {
        const QString request = g.temporaryFolder + QLatin1Char('/') + kQuitRequestName;
        const QFileInfo info(request);
        if ((info.exists() || info.isSymLink()) && g.fichierencours == 0) {
            QFile::remove(request);
            LogJob(g, QStringLiteral("Soft quit"));
            SaveUploadDates(g);
            g.requestQuit(0);
            return;
        }
    }
    if (g.doiquit)
        g.doiquit->setPeriod(10000);
}

} // namespace orrimo::daemon
