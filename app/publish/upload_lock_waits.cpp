#include "app/publish/upload_lock_waits.h"

#include "app/publish/ftp_status_receiver.h"
#include "app/startup/globals.h"
#include "ftp/ftp_session.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <deque>

namespace orrimo {

namespace {

struct LockWait
{
    std::shared_ptr<FTPSessionClass> upload;
    QString key;
    QDeadlineTimer deadline;
};

std::deque<LockWait>& lockWaits()
{
    static std::deque<LockWait> waits;
    return waits;
}

bool g_retryScheduled = false;

void startLocked(const std::shared_ptr<FTPSessionClass>& upload, std::shared_ptr<RemoteFileHold> hold)
{
    if (auto* receiver = dynamic_cast<FTPStatusClass*>(upload->FTPStatusInstance.get()))
        receiver->HoldRemoteFileLock(std::move(hold));
    Globals::uploadQueue.Start(upload, &FTPSessionClass::StartPutFile);
}

// A failure of an upload that never started, reported as its session would report one.
void failUnstarted(const std::shared_ptr<FTPSessionClass>& upload, const QString& reason)
{
    if (upload->FTPStatusInstance)
        upload->FTPStatusInstance->Error_FTP(reason);
}

void scheduleRetry();

// One round over the waiting uploads, in the order they came. They are taken out first: a result handled here may
// end the run, and whatever it does must find this round's state in place.
void retryLocks()
{
    g_retryScheduled = false;
    std::deque<LockWait> round;
    round.swap(lockWaits());
    for (LockWait& wait : round) {
        RemoteFileLockTry lock = TryRemoteFileLock(wait.key);
        if (lock.outcome == RemoteFileLockTry::Outcome::Taken)
            startLocked(wait.upload, std::move(lock.hold));
        else if (lock.outcome == RemoteFileLockTry::Outcome::Failed)
            failUnstarted(wait.upload, lock.error);
        else if (wait.deadline.hasExpired())
            failUnstarted(wait.upload, RemoteFileBusyText(*wait.upload));
        else
            lockWaits().push_back(std::move(wait));
    }
    if (!lockWaits().empty())
        scheduleRetry();
}

void scheduleRetry()
{
    if (g_retryScheduled)
        return;
    g_retryScheduled = true;
    QTimer::singleShot(kLockRetryMs, [] {
        if (g_retryScheduled)
            retryLocks();
    });
}

} // namespace

void StartUnderRemoteFileLock(std::shared_ptr<FTPSessionClass> upload, RemoteFileLockTry firstTry)
{
    if (firstTry.outcome == RemoteFileLockTry::Outcome::Taken) {
        startLocked(upload, std::move(firstTry.hold));
        return;
    }
    LockWait wait;
    wait.key = UploadRemoteFileKey(*upload);
    wait.deadline = QDeadlineTimer(upload->EffectiveTimeout());
    wait.upload = std::move(upload);
    lockWaits().push_back(std::move(wait));
    scheduleRetry();
}

int UploadsWaitingForLock()
{
    return int(lockWaits().size());
}

std::vector<std::shared_ptr<FTPSessionClass>> DropUploadsWaitingForLock()
{
    std::vector<std::shared_ptr<FTPSessionClass>> dropped;
    for (LockWait& wait : lockWaits())
        dropped.push_back(std::move(wait.upload));
    lockWaits().clear();
    g_retryScheduled = false;
    return dropped;
}

QString RemoteFileBusyText(const FTPSessionClass& upload)
{
    const QString file = upload.Files.isEmpty() ? QString() : upload.Files.last();
    return QStringLiteral("%1 was not uploaded: another program is still uploading it to %2")
        .arg(file, upload.ServerAddress);
}

} // namespace orrimo
