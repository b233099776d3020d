// What may stand at the preferences path besides a plain file, and what the window makes of it: a FIFO, a device
// or a folder is set aside at start-up without being waited on; a symbolic link is saved through and kept; a
// read-only file, or a lock file that cannot be locked, makes the save fail with the window saying so, the file
// keeping every byte.
#include "startup_fixture.h"

#include "app/startup/prefs_load.h"
#include "app/window/window_tabs.h"
#include "platform/files/file_lock.h"
#include "platform/gui/tab_panel.h"
#include "support/fifo_watchdog.h"

#include <QFileInfo>
#include <QLabel>
#include <functional>
#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace startuptest;

namespace {

void oneConfiguration(plistDict& r)
{
    r.SetInteger(QStringLiteral("ConfigNumber"), 1);
    putList(r, QStringLiteral("ConfigName"), {QStringLiteral("Home")});
    putList(r, QStringLiteral("Password"), {QStringLiteral("secret")});
}

QString configsLine(orrimo::Window1& w)
{
    return w.control<QLabel>(QStringLiteral("StaticText1"), 6)->text();
}

QStringList setAside()
{
    return QDir(QFileInfo(prefsPath()).path())
        .entryList({orrimo::UnreadableFileName(QStringLiteral("*"))}, QDir::AllEntries | QDir::System);
}

} // namespace

TEST(PrefsFileKinds, WhatIsNotARegularFileIsSetAsideWithoutBeingWaitedOn)
{
    struct Case
    {
        const char* what;
        std::function<void(const QByteArray& path)> make;
    };
    std::unique_ptr<testsupport::FifoWatchdog> fifo;
    const Case cases[] = {
        {"FIFO", [&](const QByteArray& path) { fifo = std::make_unique<testsupport::FifoWatchdog>(path); }},
        {"device", [](const QByteArray& path) { ASSERT_EQ(::mknod(path, S_IFCHR | 0600, makedev(1, 5)), 0); }},
        {"folder", [](const QByteArray& path) { ASSERT_EQ(::mkdir(path, 0700), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempHome home;
        QDir().mkpath(QFileInfo(prefsPath()).path());
        c.make(QFile::encodeName(prefsPath()));
        {
            StartedWindow w;
            if (fifo) {
                EXPECT_FALSE(fifo->releasedAReader()) << "start-up waited on the FIFO";
            }
            const QStringList aside = setAside();
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(configsLine(*w).contains(QStringLiteral("could not be read"))) << qPrintable(configsLine(*w));
            EXPECT_TRUE(configsLine(*w).contains(aside.first())) << qPrintable(configsLine(*w));
            EXPECT_EQ(selectorRows(*w, QStringLiteral("PupM_PHP")), QStringList{QStringLiteral("Default")});
            EXPECT_FALSE(w.closeAndRead()->error);
            EXPECT_TRUE(QFileInfo(prefsPath()).isFile());
        }
        fifo.reset();
    }
}

// A preferences file that is a symbolic link into a folder of dotfiles stays a link: the file it names is updated.
TEST(PrefsFileKinds, ALinkAtThePreferencesPathIsSavedThroughAndKept)
{
    testsupport::TempHome home;
    QTemporaryDir dotfiles;
    const QString target = dotfiles.path() + QStringLiteral("/Orrimo 2.plist");
    {
        plist file{platform::FolderItem(target)};
        oneConfiguration(*file.root);
        file.Save();
    }
    QDir().mkpath(QFileInfo(prefsPath()).path());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(prefsPath()).constData()), 0);

    StartedWindow w;
    EXPECT_EQ(configsLine(*w), QString());
    w->control<QLineEdit>(QStringLiteral("iPHPServer"))->setText(QStringLiteral("ftp.example.org"));
    w.closeAndRead();
    EXPECT_TRUE(QFileInfo(prefsPath()).isSymLink());
    plist saved{platform::FolderItem(target)};
    EXPECT_EQ(saved.root->child(QStringLiteral("ServerName"))->GetString(QStringLiteral("1")),
              QStringLiteral("ftp.example.org"));
    EXPECT_EQ(unixMode(target), 0600);
}

// The save fails, saying why, and the file keeps every byte: a read-only file, or a lock file that is not a
// regular file (a FIFO, a folder, a dangling link).
TEST(PrefsFileKinds, ASaveThatMayNotWriteOrLockFailsAndSaysSo)
{
    // Each case has a home of its own: the lock file's path is read when the case makes it.
    const auto lockFile = [] { return QFile::encodeName(prefsPath() + QStringLiteral(".lock")); };
    struct Case
    {
        const char* what;
        std::function<void()> make;
        const char* message;
    };
    const Case cases[] = {
        {"read-only file", [] { QFile::setPermissions(prefsPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup); },
         "Preferences cannot be saved: Could not open file for saving"},
        {"lock file a FIFO", [&] { ASSERT_EQ(::mkfifo(lockFile().constData(), 0600), 0); },
         "Preferences cannot be saved: the lock file is not a regular file (a FIFO)"},
        {"lock file a folder", [&] { ASSERT_EQ(::mkdir(lockFile().constData(), 0700), 0); },
         "Preferences cannot be saved: the lock file is not a regular file (a folder)"},
        {"lock file a dangling link", [&] { ASSERT_EQ(::symlink("gone", lockFile().constData()), 0); },
         "Preferences cannot be saved: the lock file is not a regular file (a symbolic link)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempHome home;
        writePrefs(oneConfiguration);
        StartedWindow w;
        c.make();
        const QByteArray before = readBytes(prefsPath());
        w->control<QLineEdit>(QStringLiteral("iPHPServer"))->setText(QStringLiteral("ftp.example.org"));
        w->TabPanel1()->setValue(orrimo::kSetup);
        EXPECT_EQ(w->control<QLabel>(QStringLiteral("StaticText1"), 0)->text(), QString::fromLatin1(c.message));
        EXPECT_EQ(readBytes(prefsPath()), before);
        EXPECT_EQ(QDir(QFileInfo(prefsPath()).path())
                      .entryList({QStringLiteral(".Orrimo 2.plist*")}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}
