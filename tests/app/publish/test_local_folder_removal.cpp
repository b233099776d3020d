// Deleting a local folder tree on the file system: links inside are removed themselves (never followed), a
// link given as the folder is refused, and the walk never enters another mount (another file system, or a bind
// mount that shows a folder from elsewhere), stopping there with the reason.
#include "app/publish/local_folder_removal.h"

#include "support/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

namespace {

void mkdirs(const QString& path)
{
    QDir().mkpath(path);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(LocalFolderRemoval, RemovesLinksNotWhatTheyPointTo)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString tree = dir.filePath("tree");
    mkdirs(tree + "/a/b");
    writeBytes(tree + "/a/b/file", "x");
    writeBytes(outside.filePath("kept"), "kept");
    QFile::link(outside.path(), tree + "/a/dirlink");
    QFile::link(outside.filePath("kept"), tree + "/filelink");
    QFile::link(dir.filePath("nowhere"), tree + "/dangling");
    EXPECT_EQ(orrimo::RemoveFolderTree(tree), QString());
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(readBytes(outside.filePath("kept")), QByteArray("kept"));

    // A link given as the folder itself, or on the way to it, is not a folder to empty.
    QFile::link(outside.path(), dir.filePath("top"));
    mkdirs(outside.filePath("inner"));
    for (const QString& path : {dir.filePath("top"), dir.filePath("top/."), dir.filePath("top/inner")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(orrimo::DeleteLocalFolder(path, true).outcome, orrimo::LocalFolderDeletion::Outcome::Refused);
    }
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("kept")));
    EXPECT_TRUE(QFileInfo(outside.filePath("inner")).isDir());
}

// Each case runs in a child process with a mount namespace of its own, so that its mounts vanish with it.
TEST(LocalFolderRemoval, NeverEntersAnotherMount)
{
    enum class Mount { TmpfsInside, BindOfAFolderElsewhere, TheFolderItself };
    const struct
    {
        const char* name;
        Mount mount;
    } cases[] = {
        {"another file system inside the tree", Mount::TmpfsInside},
        {"a folder from elsewhere bound inside the tree", Mount::BindOfAFolderElsewhere},
        {"the folder itself is a mount", Mount::TheFolderItself},
    };
    enum Code { Stopped = 0, Removed = 2, OtherReason = 3, MountedContentGone = 4, NoNamespace = 77 };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString tree = dir.filePath("tree");
        const QString mountPoint = c.mount == Mount::TheFolderItself ? tree : tree + "/a/mounted";
        mkdirs(mountPoint);
        writeBytes(tree + "/before.txt", "x");
        writeBytes(elsewhere.filePath("kept"), "kept");
        const int code = testsupport::RunInChild([&]() -> int {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return NoNamespace;
            const QByteArray target = QFile::encodeName(mountPoint);
            const bool mounted =
                c.mount == Mount::BindOfAFolderElsewhere
                    ? ::mount(QFile::encodeName(elsewhere.path()).constData(), target.constData(), nullptr, MS_BIND,
                              nullptr) == 0
                    : ::mount("tmpfs", target.constData(), "tmpfs", 0, "size=1m") == 0;
            if (!mounted)
                return NoNamespace;
            if (c.mount != Mount::BindOfAFolderElsewhere)
                writeBytes(mountPoint + "/kept", "kept");
            const QString reason = orrimo::RemoveFolderTree(tree);
            if (reason.isEmpty())
                return Removed;
            if (reason != mountPoint + QStringLiteral(": another file system is mounted there"))
                return OtherReason;
            return readBytes(mountPoint + "/kept") == "kept" ? Stopped : MountedContentGone;
        }).status();
        if (code == NoNamespace)
            GTEST_SKIP() << "no mount namespace can be made here";
        EXPECT_EQ(code, Stopped);
        EXPECT_EQ(readBytes(elsewhere.filePath("kept")), QByteArray("kept"));
        EXPECT_TRUE(QFileInfo(mountPoint).isDir());
    }
}
