/*
 * Decides, each time the queue tries an upload, whether it may start, must wait or has to give up,
 * according to the lock on its remote file. Each gate owns one LockTries, shared by its two
 * callbacks, which remembers the deadline and the reason for giving up between tries. A count
 * common to all gates follows how many are waiting.
 */
#include "app/publish/upload_lock_waits.h"

#include "common/remote_file_lock.h"
#include "ftp/ftp_session.h"
#include "ftp/ftp_status.h"

#include <QDeadlineTimer>
#include <memory>
#include <optional>

namespace orrimo {

namespace {

int g_waitingForLock = 0;

// What one upload's gate knows between its tries.
class LockTries
{
public:
    // Not copyable: a copy made while waiting would take itself off the shared count a second time
    // when destroyed.
    LockTries() = default;
    LockTries(const LockTries&) = delete;
    LockTries& operator=(const LockTries&) = delete;
    ~LockTries() { setWaiting(false); } // dropped with the queue's waiting sessions

    ftp::StartGate::Verdict tryLock(const FTPSessionClass& upload)
    {
        RemoteFileLockTry lock = TryRemoteFileLock(UploadRemoteFileKey(upload));
        switch (lock.outcome) {
        case RemoteFileLockTry::Outcome::Taken:
            setWaiting(false);
            // The hold passes to the caller with the verdict, so this object never keeps the lock
            // itself.
            return {ftp::StartGate::Answer::Open, std::move(lock.hold)};
        case RemoteFileLockTry::Outcome::Failed:
            return leave(lock.error);
        case RemoteFileLockTry::Outcome::HeldElsewhere:
            break;
        }
        // The deadline is set at the first refusal and never moved by later ones. It is tested
        // after the lock has been tried, so a lock freed in time for the last try is still taken.
        if (!m_deadline)
            m_deadline = QDeadlineTimer(upload.EffectiveTimeout());
        if (m_deadline->hasExpired())
            return leave(RemoteFileBusyText(upload));
        setWaiting(true);
        return {ftp::StartGate::Answer::Shut, nullptr};
    }

    // The upload never started: it fails as its session would have.
    void answer(FTPSessionClass& upload) const
    {
        if (upload.FTPStatusInstance)
            upload.FTPStatusInstance->Error_FTP(m_reason);
    }

private:
    ftp::StartGate::Verdict leave(const QString& reason)
    {
        setWaiting(false);
        m_reason = reason;
        return {ftp::StartGate::Answer::Leave, nullptr};
    }
    // Only a change moves the count: ten refusals in a row add 1 once, and the try that ends the
    // wait takes it off once.
    void setWaiting(bool waiting)
    {
        if (waiting != m_waiting)
            g_waitingForLock += waiting ? 1 : -1;
        m_waiting = waiting;
    }

    std::optional<QDeadlineTimer> m_deadline; // the session's time-out, from the first try
    bool m_waiting = false;
    QString m_reason;
};

} // namespace

ftp::StartGate RemoteFileLockGate()
{
    // Both callbacks hold the same object, so `Left` finds the reason that `Try` stored. It is
    // destroyed with the last of them.
    auto tries = std::make_shared<LockTries>();
    ftp::StartGate gate;
    gate.Try = [tries](FTPSessionClass& upload) { return tries->tryLock(upload); };
    gate.Left = [tries](FTPSessionClass& upload) { tries->answer(upload); };
    return gate;
}

int UploadsWaitingForLock()
{
    return g_waitingForLock;
}

QString RemoteFileBusyText(const FTPSessionClass& upload)
{
    const QString file = upload.Files.isEmpty() ? QString() : upload.Files.last();
    // Both texts go in through one arg call, so a "%2" within a file name is not taken for a place
    // marker.
    return QStringLiteral("%1 was not uploaded: another program is still uploading it to %2")
        .arg(file, upload.ServerAddress);
}

} // namespace orrimo
