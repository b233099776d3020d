#pragma once
// One writer of a remote file among the user's programs. The session queue keeps one upload of a remote file at a
// time within a program; across programs (the window's "Upload All" and the daemon's passes) each upload takes an
// advisory lock (flock) for the remote file it writes when its session is about to start, and holds it while the
// session runs (never while it waits in the queue: a program holds a lock descriptor only for each session
// running). Two uploads of one file at once can leave a mix of both on the server.
//
// The lock file of a remote file is "<hex SHA-256 of its key (ftp::RemoteFileKey)>.lock" in the folder
// "Remote file locks" of the private temporary folder, created (mode 0700) when missing and refused, as that folder
// is, when it is a symbolic link or not the user's own; lock files (mode 0600) are never deleted. A lock ends with
// the program that holds it, however that program ends: it lives in the lock file's open descriptor, which is
// opened close-on-exec, so that a program started meanwhile (the daemon the window starts) inherits none.
//
// Within one program the uploads of one remote file share one hold: taking the lock of a file whose lock the
// program already holds gives that same hold, and the lock is let go when the last copy of it goes.
#include <QString>
#include <memory>

class FTPSessionClass;

class RemoteFileHold;

struct RemoteFileLockTry
{
    enum class Outcome {
        Taken,         // `hold` holds the lock
        HeldElsewhere, // another program (or another open lock file) holds it
        Failed,        // it cannot be taken: `error` says why, naming the folder or the file
    };
    Outcome outcome = Outcome::Failed;
    std::shared_ptr<RemoteFileHold> hold;
    QString error;
};

// The remote file an upload session writes: ftp::RemoteFileKey of the file it uploads (the name added last).
QString UploadRemoteFileKey(const FTPSessionClass& upload);

// Tries once, without waiting, to take the lock of the remote file named by `key`.
RemoteFileLockTry TryRemoteFileLock(const QString& key);

// The folder of the lock files, and the lock file of `key` in it.
inline const QString kRemoteFileLockFolder = QStringLiteral("Remote file locks");
QString RemoteFileLockName(const QString& key);
