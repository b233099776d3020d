/*
 * Builds the two callbacks that let a queued upload start or send it away. Try attempts the remote
 * file's lock and passes the hold on with an Open answer; Left tells the upload's receiver why it
 * did not start. Both capture one shared refusal text, which carries the reason from one to the
 * other.
 */
#include "daemon/remote_file_gate.h"

#include "common/remote_file_lock.h"
#include "daemon/ftp_status_receiver.h"
#include "ftp/ftp_session.h"

#include <memory>
#include <optional>

namespace orrimo::daemon {

ftp::StartGate RemoteFileGate()
{
    // Why the upload was sent away: nothing when another program held the lock.
    auto refusal = std::make_shared<std::optional<QString>>();
    ftp::StartGate gate;
    gate.Try = [refusal](FTPSessionClass& upload) -> ftp::StartGate::Verdict {
        RemoteFileLockTry lock = TryRemoteFileLock(UploadRemoteFileKey(upload));
        if (lock.outcome == RemoteFileLockTry::Outcome::Taken)
            return {ftp::StartGate::Answer::Open, std::move(lock.hold)};
        // An error text means the lock failed; an empty one means it is held elsewhere.
        if (lock.outcome == RemoteFileLockTry::Outcome::Failed)
            *refusal = lock.error;
        else
            refusal->reset();
        return {ftp::StartGate::Answer::Leave, nullptr};
    };
    gate.Left = [refusal](FTPSessionClass& upload) {
        auto* receiver = dynamic_cast<FTPStatusClass*>(upload.FTPStatusInstance.get());
        if (!receiver)
            return;
        if (*refusal)
            receiver->FailedBeforeStart(**refusal);
        else
            receiver->DroppedBeforeStart();
    };
    return gate;
}

} // namespace orrimo::daemon
