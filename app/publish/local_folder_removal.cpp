/*
 * Deletes a local folder, with or without its contents, by walking open descriptors instead of
 * handing whole paths to the system. The path is screened as text, then followed from "/" one
 * component at a time without following links, and the folder found is compared by device and
 * inode with the home folder and those above it. Its contents go depth first, with removeEntry and
 * emptyFolder calling each other until the first error; what was removed before that error stays
 * removed.
 */
#include "app/publish/local_folder_removal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace orrimo {

namespace {

using Outcome = LocalFolderDeletion::Outcome;

// An open descriptor, closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Not copyable, since two copies would close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// What the walk needs to know of an entry, looked at without following it.
struct Entry
{
    bool found = false;
    mode_t mode = 0;
    dev_t device = 0;
    quint64 inode = 0;
    bool mountRoot = false; // the root of a mount (another file system, or a bind mount of any folder)
};

// Any statx failure leaves `found` false, not just a missing name; errno still holds the cause for
// the caller's message.
Entry lookAt(int parentFd, const QByteArray& name)
{
    struct statx st;
    Entry e;
    if (::statx(parentFd, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &st) != 0)
        return e;
    e.found = true;
    e.mode = st.stx_mode;
    e.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    e.inode = st.stx_ino;
    // The mask says whether the attribute is reported at all. Where it is not, mountRoot stays
    // false and only the device comparison detects a mount, which a bind mount within the same
    // file system would pass.
    e.mountRoot = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return e;
}

// Reads errno, so it has to be called before another system call can overwrite it.
QString failure(const QString& path)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

QString joined(const QString& folder, const QByteArray& name)
{
    return (folder.endsWith(u'/') ? folder : folder + u'/') + QFile::decodeName(name);
}

// The device and inode of the home folder and of every folder above it up to "/": none of them may go.
QSet<QPair<dev_t, quint64>> protectedFolders()
{
    // Identity is compared as well as text, because one folder can be reached under several paths.
    QSet<QPair<dev_t, quint64>> folders;
    // When the home path goes through a symbolic link, its written form and its canonical form
    // have different parent folders, so both chains are climbed.
    QStringList chains = {QDir::cleanPath(QDir::homePath())};
    const QString canonical = QFileInfo(QDir::homePath()).canonicalFilePath();
    if (!canonical.isEmpty())
        chains.append(canonical);
    for (QString path : chains) {
        for (;;) {
            struct stat st;
            if (::stat(QFile::encodeName(path).constData(), &st) == 0)
                folders.insert({st.st_dev, quint64(st.st_ino)});
            if (path == QLatin1String("/") || path.isEmpty())
                break;
            path = QFileInfo(path).path();
        }
    }
    return folders;
}

// Whether the clean path is a protected folder by its text: "/", the home folder or one above it.
bool protectedByText(const QString& clean)
{
    // Needs its own test: the prefix built below would be "//", which no clean home path starts
    // with.
    if (clean == QLatin1String("/"))
        return true;
    for (const QString& home :
         {QDir::cleanPath(QDir::homePath()), QFileInfo(QDir::homePath()).canonicalFilePath()}) {
        // The added slash limits the match to whole components: with home "/home/u", "/home" is
        // protected but "/ho" is not.
        if (!home.isEmpty() && (home == clean || home.startsWith(clean + u'/')))
            return true;
    }
    return false;
}

// Carries one deletion's starting device and the reason for its failure through the recursion.
class Removal
{
public:
    explicit Removal(dev_t device) : m_device(device) {}

    // Removes the entry `name` of the folder open as `parentFd` (whose path is `folder`); false at the first error.
    bool removeEntry(int parentFd, const QString& folder, const QByteArray& name)
    {
        const QString path = joined(folder, name);
        const Entry e = lookAt(parentFd, name);
        if (!e.found)
            return fail(failure(path));
        // A symbolic link lands here too, as the entry was looked at without following it: the
        // link itself is unlinked and its target stays.
        if (!S_ISDIR(e.mode))
            return ::unlinkat(parentFd, name.constData(), 0) == 0 || fail(failure(path));
        // The device test catches another file system, mountRoot also a bind mount whose device is
        // the same. Either would let the deletion reach contents that belong elsewhere.
        if (e.device != m_device || e.mountRoot)
            return fail(path + QStringLiteral(": another file system is mounted there"));
        if (!emptyFolder(parentFd, path, name))
            return false;
        return ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0 || fail(failure(path));
    }

    // Removes everything in the folder `name` of `parentFd`.
    bool emptyFolder(int parentFd, const QString& path, const QByteArray& name)
    {
        // O_NOFOLLOW makes the open fail if the folder was replaced by a link after lookAt saw it.
        const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return fail(failure(path));
        DIR* dir = ::fdopendir(fd);
        // On success the stream owns fd and closedir closes it; only on failure does it have to be
        // closed here.
        if (!dir) {
            ::close(fd);
            return fail(failure(path));
        }
        // All names are collected before any is removed, so the folder does not change while it is
        // being read. The stream stays open during the recursion, which costs one descriptor per
        // level of depth.
        QList<QByteArray> names;
        // readdir returns null both at the end and on an error; clearing errno first lets the test
        // after the loop tell them apart.
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray n(entry->d_name);
            if (n != "." && n != "..")
                names.append(n);
        }
        const bool listed = errno == 0 || fail(failure(path));
        bool done = listed;
        for (qsizetype i = 0; done && i < names.size(); ++i)
            done = removeEntry(::dirfd(dir), path, names.at(i));
        ::closedir(dir);
        return done;
    }

    QString reason;

private:
    bool fail(const QString& why)
    {
        reason = why;
        return false;
    }

    dev_t m_device;
};

// Whether the folder `name` of `parentFd` holds any entry; errno set when it cannot be read.
bool holdsItems(int parentFd, const QByteArray& name, bool* readable)
{
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    *readable = dir != nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool items = false;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray n(entry->d_name);
        if (n != "." && n != "..") {
            items = true;
            break;
        }
    }
    ::closedir(dir);
    return items;
}

LocalFolderDeletion result(Outcome outcome, const QString& reason = QString())
{
    LocalFolderDeletion d;
    d.outcome = outcome;
    d.reason = reason;
    return d;
}

} // namespace

LocalFolderDeletion DeleteLocalFolder(const QString& path, bool wholeTree)
{
    // A relative path would depend on the working directory, and a null character would cut the
    // name short in the system calls.
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return result(Outcome::PathNotCorrect);
    // Resolves "." and ".." by text, so "/a/../b" is walked as "/b" and the checks see the same
    // path as the walk.
    const QString clean = QDir::cleanPath(path);
    if (protectedByText(clean))
        return result(Outcome::Refused);

    // From "/" down to the folder above the last component, each folder opened without following a link.
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    Descriptor parent(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return result(Outcome::Failed, failure(QStringLiteral("/")));
    QString parentPath = QStringLiteral("/");
    Entry folder;
    // Stops at the last component without opening it: for "/a/b/c", `parent` ends on "/a/b" and
    // `folder` describes "c". There is at least one component, as "/" was refused above.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray name = QFile::encodeName(parts.at(i));
        folder = lookAt(parent.get(), name);
        if (!folder.found)
            return result(Outcome::PathNotCorrect);
        // Applies to every component, so a path that passes through a link is refused even when
        // its last part is a real folder.
        if (S_ISLNK(folder.mode))
            return result(Outcome::Refused);
        if (!S_ISDIR(folder.mode))
            return result(Outcome::PathNotCorrect);
        if (i + 1 == parts.size())
            break;
        const int next = ::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // ELOOP or ENOTDIR here means the component stopped being a real folder after lookAt, so
        // it is refused like a link seen at once.
        if (next < 0)
            return result(errno == ELOOP || errno == ENOTDIR ? Outcome::Refused : Outcome::Failed,
                          failure(joined(parentPath, name)));
        parent.reset(next);
        parentPath = joined(parentPath, name);
    }
    if (protectedFolders().contains({folder.device, folder.inode}))
        return result(Outcome::Refused);

    // A folder that is the root of a mount holds another file system (or another place, for a bind mount).
    struct stat above;
    if (::fstat(parent.get(), &above) != 0)
        return result(Outcome::Failed, failure(parentPath));
    if (folder.mountRoot || folder.device != above.st_dev)
        return result(Outcome::Failed, clean + QStringLiteral(": another file system is mounted there"));

    const QByteArray name = QFile::encodeName(parts.last());
    bool readable = false;
    // An unreadable folder must not pass for an empty one, hence the separate flag.
    const bool items = holdsItems(parent.get(), name, &readable);
    if (!readable)
        return result(Outcome::Failed, failure(clean));
    Removal removal(folder.device);
    if (items) {
        if (!wholeTree)
            return result(Outcome::NotEmpty);
        if (!removal.emptyFolder(parent.get(), clean, name))
            return result(Outcome::Failed, removal.reason);
    }
    // AT_REMOVEDIR takes only an empty folder, so an item that appeared in the meantime makes this
    // fail and is kept.
    if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0)
        return result(Outcome::Failed, failure(clean));
    return result(Outcome::Removed);
}

QString RemoveFolderTree(const QString& path)
{
    const LocalFolderDeletion d = DeleteLocalFolder(path, true);
    switch (d.outcome) {
    case Outcome::Removed:
        return QString();
    case Outcome::PathNotCorrect:
        return path + QStringLiteral(": no such folder");
    case Outcome::Refused:
        return path + QStringLiteral(": this folder cannot be deleted");
    // Cannot occur with wholeTree true; listed so that the switch covers every outcome.
    case Outcome::NotEmpty:
    case Outcome::Failed:
        break;
    }
    return d.reason;
}

} // namespace orrimo
