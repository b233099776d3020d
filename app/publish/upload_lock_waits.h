#pragma once
// The gate (ftp/session_queue.h) through which an "Upload All" upload starts: its remote file's lock among the
// user's programs (common/remote_file_lock.h), taken when the upload's session is about to start and held while it
// runs, so that uploads waiting in the queue hold no descriptor.
//
// When another program holds that lock (the daemon uploading the same file), the session takes no place and waits
// in the queue: the window never blocks on the lock, and holds nothing else meanwhile (the preferences lock least
// of all). It is tried again every kLockRetryMs, ahead of the later sessions to its server, and starts once it holds
// the lock; the run's other uploads go on meanwhile. An upload still refused the lock after its session's time-out,
// counted from its first try, fails with RemoteFileBusyText(), and one whose lock cannot be taken for another reason
// (its folder refused or not writable) fails with that reason: either way as a result of that upload, before
// anything is sent to its server, its row marked failed and due again. A quit drops the uploads waiting for their
// lock with the others still queued.
#include "ftp/session_queue.h"

#include <QString>

class FTPSessionClass;

namespace orrimo {

inline constexpr int kLockRetryMs = int(ftp::SessionQueue::kGateRetry.count());

// The gate of one upload.
ftp::StartGate RemoteFileLockGate();

// The uploads whose last try found their lock held by another program, neither started, failed nor dropped since.
int UploadsWaitingForLock();

// The failure text of an upload that gave up waiting for its remote file's lock.
QString RemoteFileBusyText(const FTPSessionClass& upload);

} // namespace orrimo
