#pragma once
// A real full disk for tests of what the programs do when a write meets ENOSPC: a small tmpfs mounted on a folder
// in a mount namespace of the test's own, then filled to the last byte.
//
// The namespace is made by unshare(CLONE_NEWNS) on the calling thread (the test's main thread, which runs the
// event loop and every file operation of the code under test) with every mount made private, so the tmpfs is
// never seen outside: not by the machine, not by other tests running beside this one. Processes that the thread
// starts afterwards (a staged daemon) inherit the namespace and see the tmpfs too. The thread stays in its own
// namespace until the process ends; the tmpfs itself is unmounted when the object goes. Needs root
// (CAP_SYS_ADMIN): mounted() is false otherwise, and skipReason() says why, for GTEST_SKIP.
#include <QString>

namespace testsupport {

class FullFileSystem
{
public:
    // Mounts an empty tmpfs of `bytes` (rounded up to whole pages) on `folder`, made if missing, mode 0700.
    explicit FullFileSystem(const QString& folder, qint64 bytes = 256 * 1024);
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    QString folder() const { return m_folder; }

    // Takes every free byte with a filler file (".filler" in the folder): the next write of data fails with
    // ENOSPC. Files written before stay as they are; empty files and folders can still be made.
    void fill();
    // Frees the space the filler took.
    void release();
    // Mounts the file system again read-only: every write, and every new file or folder, fails with EROFS (for
    // root too). False, with skipReason() set, when it could not.
    bool makeReadOnly();

private:
    QString m_folder;
    QString m_skipReason;
    bool m_mounted = false;
};

} // namespace testsupport
