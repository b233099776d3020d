#include "common/remote_file_lock.h"

#include "ftp/ftp_session.h"
#include "ftp/session_queue.h"
#include "platform/files/file_lock.h"
#include "platform/files/user_folders.h"

#include <QCryptographicHash>
#include <algorithm>
#include <map>

// The lock of one remote file, held by this program for as long as an upload of that file runs.
class RemoteFileHold
{
public:
    explicit RemoteFileHold(const QString& path) : lock(path, platform::FileLock::Mode::TryOnce) {}
    platform::FileLock lock;
};

namespace {

// The holds this program has, by lock file, so that its uploads of one remote file share one.
std::map<QString, std::weak_ptr<RemoteFileHold>>& holds()
{
    static std::map<QString, std::weak_ptr<RemoteFileHold>> held;
    return held;
}

// Forgets the holds that have gone, once there are twice as many as after the last sweep: a sweep on every lock taken
// would cost each upload of a long run a walk past all the others. A hold that has gone and is not swept yet is never
// given out (see TryRemoteFileLock).
void sweepGone(std::map<QString, std::weak_ptr<RemoteFileHold>>& held)
{
    constexpr std::size_t kFewest = 64;
    static std::size_t sweepAt = kFewest;
    if (held.size() < sweepAt)
        return;
    for (auto it = held.begin(); it != held.end();)
        it = it->second.expired() ? held.erase(it) : std::next(it);
    sweepAt = std::max(kFewest, 2 * held.size());
}

RemoteFileLockTry failed(const QString& error)
{
    RemoteFileLockTry attempt;
    attempt.error = error;
    return attempt;
}

} // namespace

QString UploadRemoteFileKey(const FTPSessionClass& upload)
{
    return ftp::RemoteFileKey(upload, upload.Files.isEmpty() ? QString() : upload.Files.last());
}

QString RemoteFileLockName(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".lock");
}

RemoteFileLockTry TryRemoteFileLock(const QString& key)
{
    QString error;
    const platform::FolderItem folder = platform::SpecialFolder::ProgramTemporary(kRemoteFileLockFolder, &error);
    if (folder.isNull())
        return failed(error);
    const QString path = folder.Child(RemoteFileLockName(key)).path();

    RemoteFileLockTry attempt;
    auto& held = holds();
    sweepGone(held);
    if (auto existing = held[path].lock()) {
        attempt.outcome = RemoteFileLockTry::Outcome::Taken;
        attempt.hold = std::move(existing);
        return attempt;
    }
    auto hold = std::make_shared<RemoteFileHold>(path);
    if (hold->lock.heldElsewhere()) {
        held.erase(path);
        attempt.outcome = RemoteFileLockTry::Outcome::HeldElsewhere;
        return attempt;
    }
    if (!hold->lock.isLocked()) {
        held.erase(path);
        return failed(hold->lock.errorString());
    }
    held[path] = hold;
    attempt.outcome = RemoteFileLockTry::Outcome::Taken;
    attempt.hold = std::move(hold);
    return attempt;
}
