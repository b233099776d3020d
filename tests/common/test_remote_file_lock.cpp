// The lock of a remote file among the user's programs: where its lock file is, who can take it and when, how it
// ends, and the folders that make it a lock that cannot be taken. "The other program" is the test program
// remote_file_lock_holder.
#include "common/remote_file_lock.h"
#include "ftp/ftp_session.h"
#include "support/lock_holder_process.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"
#include "support/umask_scope.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kHolder = QStringLiteral(ORRIMO_LOCK_HOLDER);
const QString kServer = QStringLiteral("ftp.example.org");
const QString kUser = QStringLiteral("joe");
const QString kFolder = QStringLiteral("/www/cal");
const QString kFile = QStringLiteral("Work.ics");

// The key of the upload that the holder's arguments describe, as the programs make it.
QString uploadKey(const QString& server = kServer, const QString& file = kFile)
{
    auto upload = FTPSessionClass::Create();
    upload->SetLoginInfo(server, kUser, QStringLiteral("secret"));
    upload->SetServerDirectoryPathName(kFolder);
    upload->AddFileName(file);
    return UploadRemoteFileKey(*upload);
}

QString lockFolder(const testsupport::TempHome& home)
{
    return home.cacheHome() + QStringLiteral("/Orrimo/tmp/Remote file locks");
}

std::unique_ptr<testsupport::LockHolderProcess> otherProgram(const QString& server = kServer)
{
    return std::make_unique<testsupport::LockHolderProcess>(kHolder, server, kUser, kFolder, kFile);
}

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The lock file is the key's SHA-256 in hex, in a private folder of the private temporary folder made when missing;
// it stays when the lock is let go. The key ignores the server name's letter case, as the session queue does.
TEST(RemoteFileLock, LockFileIsNamedByTheKeysDigestInAPrivateFolderAndStays)
{
    testsupport::TempHome home;
    testsupport::UmaskScope mask(0);
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(uploadKey().toUtf8(), QCryptographicHash::Sha256).toHex() + ".lock");
    EXPECT_EQ(RemoteFileLockName(uploadKey()), name);
    EXPECT_EQ(RemoteFileLockName(uploadKey(QStringLiteral("FTP.Example.ORG"))), name);
    EXPECT_NE(RemoteFileLockName(uploadKey(kServer, QStringLiteral("work.ics"))), name);
    const QString path = lockFolder(home) + QLatin1Char('/') + name;
    {
        const RemoteFileLockTry lock = TryRemoteFileLock(uploadKey());
        ASSERT_EQ(lock.outcome, RemoteFileLockTry::Outcome::Taken) << lock.error.toStdString();
        EXPECT_TRUE(lock.hold);
        EXPECT_EQ(modeOf(lockFolder(home)), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
    }
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QDir(lockFolder(home)).entryList(QDir::Files), QStringList{name});
}

// Within a program, uploads of one remote file share one hold; the lock goes with the last of them. While one
// program holds it, another cannot take it, whatever letter case it gives the server; a lock of another file is
// free.
TEST(RemoteFileLock, OneHoldPerProgramAndOneProgramAtATime)
{
    testsupport::TempHome home;
    RemoteFileLockTry first = TryRemoteFileLock(uploadKey());
    RemoteFileLockTry second = TryRemoteFileLock(uploadKey());
    ASSERT_EQ(first.outcome, RemoteFileLockTry::Outcome::Taken);
    ASSERT_EQ(second.outcome, RemoteFileLockTry::Outcome::Taken);
    EXPECT_EQ(first.hold, second.hold);

    EXPECT_EQ(otherProgram(QStringLiteral("FTP.EXAMPLE.ORG"))->answer(), QStringLiteral("held elsewhere"));
    first.hold.reset();
    EXPECT_EQ(otherProgram()->answer(), QStringLiteral("held elsewhere"));
    second.hold.reset();

    auto other = otherProgram();
    ASSERT_TRUE(other->holds()) << other->answer().toStdString();
    const RemoteFileLockTry refused = TryRemoteFileLock(uploadKey());
    EXPECT_EQ(refused.outcome, RemoteFileLockTry::Outcome::HeldElsewhere);
    EXPECT_FALSE(refused.hold);
    EXPECT_TRUE(refused.error.isEmpty());
    EXPECT_EQ(TryRemoteFileLock(uploadKey(kServer, QStringLiteral("Home.ics"))).outcome,
              RemoteFileLockTry::Outcome::Taken);

    ASSERT_TRUE(other->release());
    EXPECT_EQ(TryRemoteFileLock(uploadKey()).outcome, RemoteFileLockTry::Outcome::Taken);
}

// A program's locks end with it, however it ends: a holder killed with SIGKILL leaves the lock free.
TEST(RemoteFileLock, AProgramKilledLetsItsLockGo)
{
    testsupport::TempHome home;
    auto other = otherProgram();
    ASSERT_TRUE(other->holds()) << other->answer().toStdString();
    EXPECT_EQ(TryRemoteFileLock(uploadKey()).outcome, RemoteFileLockTry::Outcome::HeldElsewhere);
    ASSERT_TRUE(other->kill());
    EXPECT_EQ(TryRemoteFileLock(uploadKey()).outcome, RemoteFileLockTry::Outcome::Taken);
}

// A program started while a lock is held (the window starts the daemon) inherits no lock: once the starter lets
// it go, the lock is free although the started program still runs.
TEST(RemoteFileLock, AProgramStartedMeanwhileInheritsNoLock)
{
    testsupport::TempHome home;
    RemoteFileLockTry lock = TryRemoteFileLock(uploadKey());
    ASSERT_EQ(lock.outcome, RemoteFileLockTry::Outcome::Taken);
    QProcess started;
    started.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(started.waitForStarted());
    lock.hold.reset();

    auto other = otherProgram();
    EXPECT_TRUE(other->holds()) << other->answer().toStdString();
    started.kill();
    started.waitForFinished();
}

// A lock that cannot be taken for a reason other than another holder: a failure that names the folder or the file,
// for this program and the other alike; nothing is held.
TEST(RemoteFileLock, AFolderOrFileInTheWayIsALockThatCannotBeTaken)
{
    const struct
    {
        const char* name;
        std::function<void(const QString& folder, const QString& lockFile)> spoil;
        const char* reasonPart;
    } cases[] = {
        {"the folder is a symbolic link",
         [](const QString& folder, const QString&) {
             QDir().mkpath(folder + QStringLiteral(" target"));
             QFile::link(folder + QStringLiteral(" target"), folder);
         },
         "is a symbolic link"},
        {"a file in the way of the folder",
         [](const QString& folder, const QString&) { QFile(folder).open(QIODevice::WriteOnly); }, "is not a folder"},
        {"a folder in the way of the lock file",
         [](const QString&, const QString& lockFile) { QDir().mkpath(lockFile); }, "not a regular file (a folder)"},
        {"the temporary folder cannot be made",
         [](const QString& folder, const QString&) {
             const QString cache = QFileInfo(QFileInfo(QFileInfo(folder).path()).path()).path();
             QDir(cache).removeRecursively();
             QFile(cache).open(QIODevice::WriteOnly);
         },
         "cannot be created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome home;
        const QString folder = lockFolder(home);
        QDir().mkpath(QFileInfo(folder).path());
        c.spoil(folder, folder + QLatin1Char('/') + RemoteFileLockName(uploadKey()));

        const RemoteFileLockTry lock = TryRemoteFileLock(uploadKey());
        EXPECT_EQ(lock.outcome, RemoteFileLockTry::Outcome::Failed);
        EXPECT_FALSE(lock.hold);
        EXPECT_TRUE(lock.error.contains(QString::fromLatin1(c.reasonPart))) << lock.error.toStdString();
        EXPECT_TRUE(otherProgram()->answer().startsWith(QStringLiteral("failed: ")));
    }
}

} // namespace
