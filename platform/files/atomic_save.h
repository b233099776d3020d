#pragma once
// Writes a file whole to a temporary name in its folder and renames it over the old one, so that a failure or a
// crash mid-write leaves the old file intact, byte for byte.
//
// Every write goes straight to the file and is checked, the data reaches the disk (fsync) and the file is closed
// before the rename; on any failure (a full disk, an I/O error) the temporary file is removed, the target is not
// touched and errorString() says why. The rename replaces whatever has the target's name: a symbolic link there is
// replaced by the new file (the link itself), never written through. The new file gets the given mode
// (0600 unless told otherwise), or with kModeOfReplacedFile the mode of the regular file it replaces and, for a new
// name, `newFileMode` (0666 unless told otherwise) less the process's umask.
//
// The temporary file is named ".<name>.orrimo-save-<16 hex digits>" beside the file it becomes. The save holds an
// exclusive flock on it from its creation until it is renamed or removed, so a file of that form whose lock can be
// taken is one a killed save left behind, and one whose lock is held is another save still writing.
//
// A copy into a folder (Kind::FolderCopy: Local-mode publishing, the viewer's files) first removes the temporary
// files of the same name beside its target that killed saves left (see below); otherwise it is a ReplaceName save.
//
// The preferences file's save (Kind::PreferencesFile) differs in three ways, and runs under the preferences lock:
// - a symbolic link at the name is followed to its final target: the temporary file is written beside that target
//   and renamed onto it, so the link stays and the file it names is the one updated;
// - a file the user may not write (its owner-write bit off, or access(W_OK) refused) is not replaced: the save
//   fails and the file stays as it is (a missing file is no refusal);
// - before it writes, it removes the temporary files of the same name that saves killed before their rename left
//   in that folder.
// The left-overs removed are regular files of the user, named as above for the same name, whose lock this save
// can take; nothing else in the folder is touched.
#include "platform/files/file_times.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

class AtomicSave
{
public:
    static constexpr int kModeOfReplacedFile = -1;

    enum class Kind { ReplaceName, FolderCopy, PreferencesFile };

    explicit AtomicSave(const QString& path, int mode = 0600, int newFileMode = 0666, Kind kind = Kind::ReplaceName);
    // An uncommitted save removes its temporary file.
    ~AtomicSave();
    AtomicSave(const AtomicSave&) = delete;
    AtomicSave& operator=(const AtomicSave&) = delete;

    // Creates the temporary file beside the target.
    bool open();
    bool isOpen() const { return m_fd >= 0; }
    // Appends to the temporary file; false (and every later call too) once a write failed.
    bool write(const QByteArray& bytes);
    // The bytes written so far.
    qint64 size() const { return m_size; }
    // Puts the file in place; false when anything failed (the old file is then untouched and the temporary
    // file gone).
    bool commit();
    // Drops what was written: the temporary file is removed, the target untouched.
    void cancel();
    // The file a commit put in place, as it stood once renamed, read from the save's own descriptor (another file
    // renamed over the name since is not taken for it); `exists` false before a commit, or on a file system without
    // locks, where the save keeps no descriptor of its file up to the rename.
    FileIdentity committed() const { return m_committed; }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

    // Writes `bytes` to `path` atomically in one call; `committed`, when given, receives committed().
    static bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr, int mode = 0600,
                          Kind kind = Kind::ReplaceName, FileIdentity* committed = nullptr);

    // The marker between a target's name and the 16 hex digits of its temporary files.
    static constexpr const char* kTemporaryMarker = ".orrimo-save-";

    // Test seam: when set and it returns true for a target path, writes to that path fail as a full disk would.
    using FailureHook = std::function<bool(const QString& path)>;
    static void setFailureHookForTests(FailureHook hook);

private:
    bool fail(int error);
    bool fail(const QString& reason);
    bool prepareTarget();
    bool createTemporary();
    bool lockTemporary();
    void releaseLock();
    bool setMode();

    QString m_path;
    Kind m_kind;
    QString m_target; // where the rename goes: the path, or for the preferences file the final target of its links
    int m_mode;
    int m_newFileMode;
    QByteArray m_temporary; // the temporary file's native path while it exists
    int m_fd = -1;
    int m_lockFd = -1; // holds the temporary file's lock from its creation until its rename or removal
    qint64 m_size = 0;
    QString m_error;
    bool m_failed = false;
    FileIdentity m_committed;
};

} // namespace platform
