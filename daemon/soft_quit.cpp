#include "daemon/soft_quit.h"

#include "daemon/daemon_lock.h"
#include "daemon/daemon_log.h"
#include "daemon/date_store.h"
#include "daemon/ftp_status_receiver.h"
#include "ftp/ftp_session.h"
#include "platform/timer/timer.h"

#include <QFile>
#include <QFileInfo>

namespace orrimo::daemon {

namespace {

QString requestPath(const Globals& g)
{
    return g.temporaryFolder.isEmpty() ? QString() : g.temporaryFolder + QLatin1Char('/') + kQuitRequestName;
}

bool requestPresent(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The uploads still waiting in the queue never start: each leaves the uploads in flight, its calendar staying due.
void dropQueuedUploads(Globals& g)
{
    for (const std::shared_ptr<FTPSessionClass>& session : g.uploadQueue.DropWaiting())
        if (auto* receiver = dynamic_cast<FTPStatusClass*>(session->FTPStatusInstance.get()))
            receiver->Dropped();
}

} // namespace

bool NoteQuitRequest(Globals& g)
{
    if (requestPresent(requestPath(g)))
        g.quitPending = true;
    return g.quitPending;
}

bool EndIfQuitReady(Globals& g)
{
    if (!g.quitPending || g.quitRequested)
        return false;
    dropQueuedUploads(g);
    if (g.fichierencours > 0)
        return false;
    // A request in the folder belongs to the daemon that holds the lock, when that is another one.
    if (const QString request = requestPath(g); !g.lockLost && requestPresent(request))
        QFile::remove(request);
    LogJob(g, QStringLiteral("Soft quit"));
    g.resultDatesUnsaved = false;
    SaveUploadDates(g);
    g.requestQuit(0);
    return true;
}

void WatcherTick(Globals& g)
{
    if (!KeepDaemonLock(g)) {
        // A request in the folder now belongs to the daemon that holds the lock: it is left alone.
        if (g.fichierencours == 0) {
            SaveUploadDates(g);
            g.requestQuit(0);
            return;
        }
    } else {
        NoteQuitRequest(g);
        if (EndIfQuitReady(g))
            return;
    }
    if (g.resultDatesUnsaved) {
        g.resultDatesUnsaved = false;
        SaveUploadDates(g);
    }
    if (g.doiquit)
        g.doiquit->setPeriod(10000);
}

} // namespace orrimo::daemon
