#pragma once
// The start of an "Upload All" upload under its remote file's lock among the user's programs
// (common/remote_file_lock.h), held while it is queued and running, until it has answered (its receiver keeps it).
//
// When another program holds that lock (the daemon uploading the same file), the upload waits here: the window never
// blocks on the lock, and holds nothing else meanwhile (the preferences lock least of all). It tries again from the
// event loop every kLockRetryMs and starts through Globals::uploadQueue once it holds the lock; the run's other
// uploads go on meanwhile. An upload still waiting after its session's time-out fails with
// RemoteFileBusyText(), and one whose lock cannot be taken for another reason (its folder refused or not
// writable) fails with that reason: either way as a result of that upload, its row marked failed and due again.
#include "common/remote_file_lock.h"

#include <memory>
#include <vector>

class FTPSessionClass;

namespace orrimo {

inline constexpr int kLockRetryMs = 250;

// Starts `upload` (its receiver's upload record set) with the hold that `firstTry` took, or waits for its lock as
// said above when another program holds it. `firstTry` never failed: the run fails such an upload at once.
void StartUnderRemoteFileLock(std::shared_ptr<FTPSessionClass> upload, RemoteFileLockTry firstTry);

// The uploads waiting for their remote file's lock.
int UploadsWaitingForLock();

// Takes out every upload still waiting for its remote file's lock, for a quit: none of them starts or answers.
// Returns them in the order they came.
std::vector<std::shared_ptr<FTPSessionClass>> DropUploadsWaitingForLock();

// The failure text of an upload that gave up waiting for its remote file's lock.
QString RemoteFileBusyText(const FTPSessionClass& upload);

} // namespace orrimo
