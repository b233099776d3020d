// Local paths ("/" separated, a folder path ends with "/") and the upload walk list of a local folder tree.
#include "ftp/ftp_session.h"
#include "ftp/safe_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The top folder has depth 0, so folders at depths 0 to 63 are accepted and one at depth 64 ends
// the session.
constexpr int kMaxTreeDepth = 64;

// The added slash stops a sibling from matching on its prefix: with top "/a/cal", "/a/cal/x" is
// inside and "/a/calendar" is not.
bool isInside(const QString& path, const QString& top)
{
    return path == top || path.startsWith(top.endsWith('/') ? top : top + "/");
}
} // namespace

bool FTPSessionClass::GetFiles(const QString& prefix, const QString& path)
{
    Q_UNUSED(prefix);
    // Link targets are compared in canonical form, so the top must be canonical too. The result is
    // empty for a path that does not exist; getFilesAt then reports the error.
    QString top = QFileInfo(path).canonicalFilePath();
    if (top.isEmpty())
        top = path;
    return getFilesAt(path, top, 0);
}

// Returns false only after EndFTPSession, which stops the whole recursion; skipped entries return
// true. Files and Paths grow together, so equal positions belong to the same entry.
bool FTPSessionClass::getFilesAt(const QString& path, const QString& topCanonical, int depth)
{
    QString cleaned = path;
    // With a trailing slash fileName() would be empty, and the folder would lose its name; "/"
    // itself is kept.
    while (cleaned.size() > 1 && cleaned.endsWith('/'))
        cleaned.chop(1);
    const QFileInfo info(cleaned);
    if (!info.exists()) {
        if (info.isSymLink())
            return true; // a dangling link is not part of the tree
        EndFTPSession("Cannot find this path: " + path);
        return false;
    }
    if (info.isSymLink() && depth > 0) {
        // Links are never followed into folders, nor to files outside the tree being sent.
        const QString target = info.canonicalFilePath();
        if (info.isDir() || target.isEmpty() || !isInside(target, topCanonical))
            return true;
    }
    if (info.isDir()) {
        if (depth >= kMaxTreeDepth) {
            EndFTPSession("Error: The folder tree is deeper than 64 levels: " + path);
            return false;
        }
        // Enter and leave entries bracket the contents. A folder "cal" holding "a.ics" and a
        // zero-byte "b.ics" gives Files "*cal", "a.ics", "*UP", with "Ignore" in Paths for both
        // markers.
        UploadWalk.push_back({UploadWalkEntry::EnterFolder, info.fileName(), QString()});
        Files.append("*" + info.fileName());
        Paths.append("Ignore");
        const QFileInfoList entries = QDir(cleaned).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries)
            if (!getFilesAt(entry.absoluteFilePath(), topCanonical, depth + 1))
                return false;
        UploadWalk.push_back({UploadWalkEntry::LeaveFolder, QString(), QString()});
        Files.append("*UP");
        Paths.append("Ignore");
        return true;
    }
    if (info.size() != 0) {
        UploadWalk.push_back({UploadWalkEntry::File, info.fileName(), info.absoluteFilePath()});
        Files.append(info.fileName());
        Paths.append(info.absoluteFilePath());
    }
    return true;
}

QString FTPSessionClass::GetDirFromPath(const QString& path) const
{
    const int index = static_cast<int>(path.lastIndexOf(FileDelimiter));
    return index < 0 ? QString() : path.left(index + 1);
}

QString FTPSessionClass::UpOneLocalDirectory(const QString& path) const
{
    if (path.size() < 2)
        return {};
    // The search starts before the last character to step over a closing delimiter: with "/" as
    // delimiter, "/a/b/" gives "/a/".
    const int index = static_cast<int>(path.lastIndexOf(FileDelimiter, path.size() - 2));
    return index < 0 ? QString() : path.left(index + 1);
}

QString FTPSessionClass::GetFileFromPath(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the whole text is returned; a path ending in "/"
    // gives an empty name.
    return path.mid(path.lastIndexOf('/') + 1);
}

void FTPSessionClass::DeleteLocalFile(const QString& name)
{
    const QString folder = GetLocalDirectoryPathName();
    if (!platform::IsSafeComponent(name) || folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QFileInfo item(folder + name);
    // isFile() follows links, so isSymLink() is needed to catch dangling links and links to
    // folders. Real folders are left alone.
    if (item.isFile() || item.isSymLink())
        QFile::remove(item.filePath());
}
