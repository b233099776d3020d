#include "daemon/daemon_start.h"

#include "daemon/daemon_globals.h"
#include "daemon/daemon_lock.h"
#include "daemon/daemon_log.h"
#include "daemon/detach.h"
#include "daemon/ftp_status_receiver.h"
#include "daemon/settings_load.h"
#include "daemon/soft_quit.h"
#include "daemon/upload_copies.h"
#include "daemon/upload_pass.h"
#include "ftp/ftp_status.h"
#include "platform/files/regular_file.h"
#include "platform/files/user_folders.h"
#include "platform/log/system_log.h"
#include "platform/signals/quit_signals.h"
#include "platform/timer/timer.h"
#include "plist/plist_file.h"

#include <QCoreApplication>
#include <QFile>
#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace orrimo::daemon {

namespace {

void tellStarter(const QString& text)
{
    std::fprintf(stderr, "Daemon Orrimo: %s\n", text.toLocal8Bit().constData());
}

// A start that cannot go on says why to its starter and to the system log, whatever the log switch would say.
void refuseStart(const QString& reason)
{
    tellStarter(reason);
    platform::OpenSystemLog(kLogIdentity);
    platform::SystemLog(platform::kLogInformation, kStartupPrefix + reason);
}

// Whether the daemon can write its copies and conversion files in `folder`; `error` says why not.
bool writableFolder(const QString& folder, QString* error)
{
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return true;
    *error =
        QStringLiteral("The folder %1 cannot be written: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

} // namespace

platform::Date FailedUploadDate(const platform::Date& now)
{
    if (auto date = platform::Date::FromLocalFields(1965, 5, 3, now.Hour(), now.Minute(), now.Second()))
        return *date;
    return platform::Date::FromTotalSeconds(-147225600); // 1965-05-03 00:00 UTC
}

PreparedStart PrepareAndDetach()
{
    PreparedStart start;
    // Without its private folder the daemon has no lock, no soft quit and no copies: it says why and ends.
    QString error;
    const platform::FolderItem temporary = platform::SpecialFolder::Temporary(&error);
    const platform::FolderItem copies = temporary.isNull()
                                            ? platform::FolderItem()
                                            : platform::SpecialFolder::ProgramTemporary(kDaemonFolderName, &error);
    if (copies.isNull() || !writableFolder(copies.path(), &error)) {
        refuseStart(error);
        start.exitStatus = 0;
        return start;
    }
    // Held until the process ends; the detached child inherits the locked descriptor.
    auto lock = std::make_shared<DaemonLock>(temporary.path());
    if (!lock->isLocked()) {
        // Another daemon runs: nothing failed, and that one's log stays its own.
        if (lock->heldElsewhere())
            tellStarter(lock->errorString());
        else
            refuseStart(lock->errorString());
        start.exitStatus = 0;
        return start;
    }
    start.lock = lock;
    start.temporaryFolder = temporary.path();
    start.copyFolder = copies.path();
    QFile::remove(temporary.Child(kQuitRequestName).path());
    // No upload of this daemon sends them: copies an earlier run left are of files that may have changed since.
    RemoveLeftoverCopies(start.copyFolder);
    start.failedUploadDate = FailedUploadDate(platform::Date());
    if (!Detach()) {
        refuseStart(QStringLiteral("Could not daemonize the Daemon Orrimo application"));
        start.exitStatus = -1;
    }
    return start;
}

int RunDaemon(QCoreApplication& app, const PreparedStart& start)
{
    platform::OpenSystemLog(kLogIdentity);
    Globals g;
    g.dt = start.failedUploadDate;
    g.temporaryFolder = start.temporaryFolder;
    g.copyFolder = start.copyFolder;
    g.lock = start.lock.get();
    plist::setConversionFolder(g.copyFolder);
    g.quit = [](int status) { QCoreApplication::exit(status); };
    RegisterDaemonFTPStatusFactory(&g);

    // SIGTERM and SIGINT end the daemon as the soft quit does.
    const platform::QuitSignals quitSignals({SIGTERM, SIGINT}, [&g](int) {
        g.quitPending = true;
        EndIfQuitReady(g);
    });

    platform::Timer watcher;
    g.doiquit = &watcher;
    QObject::connect(&watcher, &platform::Timer::Action, &watcher, [&g] { WatcherTick(g); });
    watcher.setPeriod(1);
    watcher.setMode(platform::Timer::ModeMultiple);

    g.fpref = platform::SpecialFolder::PreferencesFile();
    // A FIFO, a device, a folder or a loop of symbolic links there is never opened; the daemon says why it ends,
    // whatever its log switch would say (the file has not been read).
    if (QString reason; !platform::IsRegularFileOrMissing(g.fpref.path(), &reason)) {
        platform::SystemLog(platform::kLogInformation, kStartupPrefix + QStringLiteral("Preferences cannot be read: ") +
                                                           g.fpref.path() + QStringLiteral(" is ") + reason);
        return 0;
    }
    if (!g.fpref.Exists())
        return 0;
    // A file that cannot be read (damaged, or its conversion refused by the daemon's folder) ends the start, which
    // says why whatever the log switch would say: the file's own switch has not been read.
    QString reason;
    const LoadResult loaded = LoadSettings(g, LoadKind::StartUp, &reason);
    if (loaded == LoadResult::Unreadable)
        platform::SystemLog(platform::kLogInformation,
                            kStartupPrefix + QStringLiteral("Preferences cannot be read: ") + reason);
    if (loaded != LoadResult::Loaded)
        return 0;

    platform::Timer job;
    g.SD = &job;
    QObject::connect(&job, &platform::Timer::Action, &job, [&g] {
        if (!g.quitRequested)
            RunUploadPass(g);
    });
    job.setPeriod(1);
    job.setMode(platform::Timer::ModeMultiple);

    const int status = app.exec();
    SetFTPStatusFactory({});
    g.SD = nullptr;
    g.doiquit = nullptr;
    return status;
}

} // namespace orrimo::daemon
