// The special folders under a temporary home; the private temporary folder's checks.
#include "platform/files/user_folders.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks which paths SpecialFolder gives under a throwaway home, and when it refuses to give a
// temporary folder at all. The lookups depend on environment variables, so a TempHome exists
// before each of them and the expected paths are built from that same home. The variables are
// tried set, unset and unusable, then temporary folders are put in a bad state before the lookup.
// A refusal shows as a null item with an error text, and modeOf reads permission bits back from
// the disk.
int modeOf(const QString& path)
{
    struct stat st;
    // lstat describes a link itself, not its target. The mask drops the file type bits, so a
    // folder's 040700 gives 0700; a failed call gives -1, which equals no mode.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

using platform::SpecialFolder;

TEST(PlatformSpecialFolders, FollowTheXdgVariables)
{
    testsupport::TempHome home;
    EXPECT_EQ(SpecialFolder::Preferences().path(), home.configHome() + "/Orrimo");
    EXPECT_TRUE(QFileInfo(home.configHome() + "/Orrimo").isDir());
    EXPECT_EQ(SpecialFolder::PreferencesFile().path(), home.configHome() + "/Orrimo/Orrimo 2.plist");
    EXPECT_EQ(SpecialFolder::Library().path(), home.dataHome() + "/Orrimo");
    EXPECT_FALSE(SpecialFolder::Library().Exists()); // never created here
    EXPECT_EQ(SpecialFolder::Desktop().path(), home.path() + "/Desktop");
    EXPECT_EQ(SpecialFolder::Documents().path(), home.path() + "/Documents");

    QString error;
    const platform::FolderItem temporary = SpecialFolder::Temporary(&error);
    EXPECT_EQ(temporary.path(), home.cacheHome() + "/Orrimo/tmp") << error.toStdString();
    EXPECT_EQ(modeOf(temporary.path()), 0700);
    const platform::FolderItem own = SpecialFolder::ProgramTemporary("Daemon Orrimo", &error);
    EXPECT_EQ(own.path(), home.cacheHome() + "/Orrimo/tmp/Daemon Orrimo");
    EXPECT_EQ(modeOf(own.path()), 0700);
    // A name that would climb out of the temporary folder gives a null item, not a path.
    EXPECT_TRUE(SpecialFolder::ProgramTemporary("../x", &error).isNull());
}

TEST(PlatformSpecialFolders, DefaultsWithoutXdgVariables)
{
    testsupport::TempHome home;
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
    // Set, not removed: XDG paths must be absolute, so a relative one has to give the same default
    // as none.
    qputenv("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(SpecialFolder::Preferences().path(), home.path() + "/.config/Orrimo");
    EXPECT_EQ(SpecialFolder::Library().path(), home.path() + "/.local/share/Orrimo");
    EXPECT_EQ(SpecialFolder::Temporary().path(), home.path() + "/.cache/Orrimo/tmp");
    // rmdir removes only an empty folder, so the fallback below needs Desktop to have nothing in
    // it.
    QDir(home.path()).rmdir("Desktop");
    EXPECT_EQ(SpecialFolder::Desktop().path(), home.path()); // no desktop folder: the home folder
}

TEST(PlatformSpecialFolders, TemporaryFolderRefusesSymlinksAndOthersFolders)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString& base)> prepare;
        QString expected;
    };
    const Case cases[] = {
        {"tmp is a symlink",
         [](const QString& base) {
             QDir().mkpath(base);
             // The link's target is a real folder, so only the link itself can be the reason for
             // the refusal.
             QDir().mkpath(QDir::cleanPath(base + "/../elsewhere"));
             QFile::link(QDir::cleanPath(base + "/../elsewhere"), base + "/tmp");
         },
         "is a symbolic link"},
        {"Orrimo is a symlink",
         [](const QString& base) {
             // base is not created here, because the link must take that name; cleanPath resolves
             // the ".." as text, without needing base to exist.
             QDir().mkpath(QDir::cleanPath(base + "/../elsewhere"));
             QFile::link(QDir::cleanPath(base + "/../elsewhere"), base);
         },
         "is a symbolic link"},
        {"tmp is a file",
         [](const QString& base) {
             QDir().mkpath(base);
             QFile f(base + "/tmp");
             f.open(QIODevice::WriteOnly);
         },
         "is not a folder"},
        {"tmp belongs to another user",
         [](const QString& base) {
             QDir().mkpath(base + "/tmp");
             (void)!::chown(QFile::encodeName(base + "/tmp").constData(), ::geteuid() + 1, static_cast<gid_t>(-1));
         },
         "does not belong to you"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each case keeps one case's links and files out of the next.
        testsupport::TempHome home;
        const QString base = home.cacheHome() + "/Orrimo";
        c.prepare(base);
        QString error;
        EXPECT_TRUE(SpecialFolder::Temporary(&error).isNull());
        EXPECT_TRUE(error.contains(c.expected)) << error.toStdString();
        EXPECT_TRUE(SpecialFolder::ProgramTemporary("Orrimo", &error).isNull());
    }

    testsupport::TempHome home;
    QDir().mkpath(home.cacheHome() + "/Orrimo/tmp");
    ::chmod(QFile::encodeName(home.cacheHome() + "/Orrimo/tmp").constData(), 0777);
    // Loose permissions on the user's own folder are repaired, not refused.
    EXPECT_FALSE(SpecialFolder::Temporary().isNull());
    EXPECT_EQ(modeOf(home.cacheHome() + "/Orrimo/tmp"), 0700); // made private again
}

} // namespace
