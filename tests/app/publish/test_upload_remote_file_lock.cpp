// "Upload All" beside another of the user's programs that writes the same remote file (the daemon's upload of the
// calendar), played by the test program remote_file_lock_holder: the window uploads a file only under its lock,
// never blocks on it (the run's other uploads go on, the window answers), starts the upload once the lock is free,
// and gives up after the session's time-out. A lock that cannot be taken at all fails the upload as a calendar
// whose copy cannot be made does. The FTP server is pyftpdlib on port 21 of a loopback address of these tests.
#include "tests/app/publish/publish_fixture.h"

#include "app/publish/upload_lock_waits.h"
#include "app/window/window_tabs.h"
#include "common/remote_file_lock.h"
#include "common/stored_dates.h"
#include "ftp/ftp_session.h"
#include "platform/files/file_lock.h"
#include "plist/plist_file.h"
#include "support/lock_holder_process.h"
#include "support/temp_home.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace publishtest;
using testsupport::FtpServerOnPort21;
using testsupport::LockHolderProcess;

namespace {

const QString kHolder = QStringLiteral(ORRIMO_LOCK_HOLDER);
const QString kFolder = QStringLiteral("/pub/");

// The upload date the preferences file holds for calendar `number`.
QString storedDate(int number)
{
    plist file{platform::FolderItem(startuptest::prefsPath())};
    return file.root->child(QStringLiteral("CalendarDate"))->GetString(QString::number(number));
}

int storesOf(const testsupport::FtpTestServer& ftp, const QString& name)
{
    return int(ftp.transcript().count(QStringLiteral("STOR ") + name));
}

// A window on a fresh HOME with the calendars "one" and "two", both published by FTP into /pub/ of `ftp` with the
// given time-out.
class LockedUploadTest : public ::testing::Test
{
protected:
    void open(const testsupport::FtpTestServer& ftp, int timeoutSeconds)
    {
        QDir().mkpath(ftp.root() + kFolder);
        w.reset();
        home.emplace();
        w.emplace(QStringList{QStringLiteral("Alpha")});
        w->addCalendar(QStringLiteral("one"));
        w->addCalendar(QStringLiteral("two"));
        w->enterUploadTab();
        configureFtp(**w, 0, ftp, kFolder, true);
        (*w)->Timeout[0] = timeoutSeconds;
        (*w)->ToBePublish[0] = QStringLiteral("TT");
        (*w)->showpublish();
    }
    // The other program, holding the lock of one.ics on `ftp` (or failing to take it).
    std::unique_ptr<LockHolderProcess> otherProgramWriting(const testsupport::FtpTestServer& ftp)
    {
        return std::make_unique<LockHolderProcess>(kHolder, ftp.host(), ftp.user(), kFolder, QStringLiteral("one.ics"));
    }
    QByteArray onServer(const testsupport::FtpTestServer& ftp, const char* name)
    {
        return startuptest::readBytes(ftp.root() + kFolder + QString::fromLatin1(name));
    }

    std::optional<testsupport::TempHome> home;
    std::optional<PublishWindow> w;
};

// While the other program holds the lock of one.ics the window does not upload it, and "two" goes on meanwhile; the
// window holds no preferences lock while it waits. Once the lock is free (the other program ends, or is killed with
// SIGKILL) the upload starts, and the run ends as usual.
TEST_F(LockedUploadTest, TheWindowWaitsForTheLockAndUploadsOnceItIsFree)
{
    const struct
    {
        const char* name;
        std::function<bool(LockHolderProcess&)> free;
    } cases[] = {{"the other program ends", [](LockHolderProcess& p) { return p.release(); }},
                 {"the other program is killed", [](LockHolderProcess& p) { return p.kill(); }}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ftp = FtpServerOnPort21(QStringLiteral("127.0.84.%1").arg(1 + round++));
        ASSERT_TRUE(ftp->isRunning());
        open(*ftp, 60);
        auto other = otherProgramWriting(*ftp);
        ASSERT_TRUE(other->holds()) << other->answer().toStdString();

        w->uploadButton()->click();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return (*w)->failedorok[0] == QStringLiteral(" T") && onServer(*ftp, "two.ics") == kCalendarCopy; },
            20000));
        EXPECT_FALSE(w->uploadButton()->isEnabled());
        EXPECT_EQ(orrimo::UploadsWaitingForLock(), 1);
        EXPECT_EQ(storesOf(*ftp, "one.ics"), 0);
        EXPECT_FALSE(QFile::exists(ftp->root() + kFolder + QStringLiteral("one.ics")));
        EXPECT_TRUE(
            platform::PreferencesLock(platform::FolderItem(startuptest::prefsPath()), platform::FileLock::Mode::TryOnce)
                .isLocked());

        ASSERT_TRUE(c.free(*other));
        ASSERT_TRUE(testsupport::waitUntil([&] { return w->uploadButton()->isEnabled(); }, 20000));
        EXPECT_EQ(w->messageLine(), QStringLiteral("Transfer complete"));
        EXPECT_EQ((*w)->failedorok[0], QStringLiteral("TT"));
        EXPECT_EQ(onServer(*ftp, "one.ics"), kCalendarCopy);
        EXPECT_EQ(storesOf(*ftp, "one.ics"), 1);
        EXPECT_NE((*w)->moddate.at(1), 0.0);
        EXPECT_EQ(orrimo::UploadsWaitingForLock(), 0);
    }
}

// A quit while an upload waits for its lock drops it with the uploads still queued: it never starts, the window
// ends once the running ones have answered, and its row keeps the date it had (it stays due).
TEST_F(LockedUploadTest, AQuitDropsAnUploadWaitingForItsLockAndItsRowKeepsItsDate)
{
    constexpr double kOldDate = 12345;
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.84.12"));
    ASSERT_TRUE(ftp->isRunning());
    open(*ftp, 60);
    orrimo::SetCalendarUploadTime(**w, 1, kOldDate);
    (*w)->SavePrefs();
    int quits = 0;
    (*w)->setQuitFunction([&quits] { ++quits; });
    (*w)->show();
    auto other = otherProgramWriting(*ftp);
    ASSERT_TRUE(other->holds()) << other->answer().toStdString();

    w->uploadButton()->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (*w)->failedorok[0] == QStringLiteral(" T") && orrimo::UploadsWaitingForLock() == 1; }, 20000));
    (*w)->close();
    ASSERT_TRUE(testsupport::waitUntil([&] { return quits == 1; }, 10000)) << "the window waited for the lock";
    EXPECT_EQ(orrimo::UploadsWaitingForLock(), 0);
    ASSERT_TRUE(other->release());
    EXPECT_EQ(storesOf(*ftp, "one.ics"), 0);
    EXPECT_EQ(storedDate(1), StoredDateText(kOldDate));
    EXPECT_EQ(onServer(*ftp, "two.ics"), kCalendarCopy);
}

// The lock is taken when an upload's session is about to start, never while the upload waits in the queue: four
// uploads run (the server holds the reply that ends each until the test lets it go), the fifth and sixth wait, and
// another program takes the lock of the sixth meanwhile. When its turn comes the upload waits for the lock, taking
// no place, while the others are delivered; once the lock is free it starts, and the run ends as usual.
TEST_F(LockedUploadTest, AnUploadWhoseLockAnotherProgramTookWhileItWaitedWaitsForItAtItsStart)
{
    QTemporaryDir releaseFolder;
    const QString release = releaseFolder.filePath(QStringLiteral("release uploads"));
    testsupport::FtpTestServer::Options options;
    options.holdStoreReplyUntil = release;
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.87.1"), options);
    ASSERT_TRUE(ftp->isRunning());
    open(*ftp, 60);
    for (const char* name : {"three", "four", "five", "six"})
        w->addCalendar(QString::fromLatin1(name));
    (*w)->ToBePublish[0] = QStringLiteral("TTTTTT");
    (*w)->showpublish();

    w->uploadButton()->click();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return ftp->transcript().filter(QStringLiteral("STOR ")).size() == 4; }, 20000));
    LockHolderProcess other(kHolder, ftp->host(), ftp->user(), kFolder, QStringLiteral("six.ics"));
    ASSERT_TRUE(other.holds()) << "the window holds the lock of a waiting upload: " << other.answer().toStdString();
    EXPECT_EQ(orrimo::UploadsWaitingForLock(), 0);

    startuptest::writeBytes(release, QByteArray());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (*w)->failedorok[0] == QStringLiteral("TTTTT ") && orrimo::UploadsWaitingForLock() == 1; },
        20000));
    EXPECT_EQ(storesOf(*ftp, "six.ics"), 0);
    EXPECT_FALSE(w->uploadButton()->isEnabled());

    ASSERT_TRUE(other.release());
    ASSERT_TRUE(testsupport::waitUntil([&] { return w->uploadButton()->isEnabled(); }, 20000));
    EXPECT_EQ(w->messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ((*w)->failedorok[0], QStringLiteral("TTTTTT"));
    EXPECT_EQ(onServer(*ftp, "six.ics"), kCalendarCopy);
    EXPECT_EQ(storesOf(*ftp, "six.ics"), 1);
    EXPECT_EQ(orrimo::UploadsWaitingForLock(), 0);
}

// The lock stays held past the session's time-out: the upload of one.ics fails with its own text, its row is marked
// failed and stays due (date 0, saved), and "two" is delivered. The next run, once the lock is free, uploads it.
TEST_F(LockedUploadTest, TheWindowGivesUpAfterTheSessionsTimeOutAndTheRowStaysDue)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.84.3"));
    ASSERT_TRUE(ftp->isRunning());
    open(*ftp, 2);
    (*w)->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(true);
    auto other = otherProgramWriting(*ftp);
    ASSERT_TRUE(other->holds()) << other->answer().toStdString();

    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(w->uploadAll(20000));
    EXPECT_GE(elapsed.elapsed(), 2000);
    EXPECT_EQ(w->messageLine(),
              QStringLiteral("one.ics was not uploaded: another program is still uploading it to 127.0.84.3"));
    EXPECT_EQ((*w)->failedorok[0], QStringLiteral("FT"));
    EXPECT_TRUE(w->statusShows(1, orrimo::Globals::failedpict));
    EXPECT_EQ(orrimo::Globals::failed, 1);
    EXPECT_EQ((*w)->moddate.at(1), 0.0);
    EXPECT_EQ(storedDate(1), QStringLiteral("0"));
    EXPECT_EQ(storesOf(*ftp, "one.ics"), 0);
    EXPECT_EQ(onServer(*ftp, "two.ics"), kCalendarCopy);
    EXPECT_EQ(orrimo::UploadsWaitingForLock(), 0);

    ASSERT_TRUE(other->release());
    ASSERT_TRUE(w->uploadAll());
    EXPECT_EQ(w->messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ((*w)->failedorok[0], QStringLiteral("T "));
    EXPECT_EQ(onServer(*ftp, "one.ics"), kCalendarCopy);
    EXPECT_EQ(storesOf(*ftp, "two.ics"), 1);
}

// A lock that cannot be taken for a reason other than another holder fails that upload when its session is about to
// start, as a calendar whose copy cannot be made does: the reason on the message line, the row marked failed and due
// again, nothing sent to the server; the next run, once the cause is gone, uploads it.
TEST_F(LockedUploadTest, ALockThatCannotBeTakenFailsTheUploadAsAFailedCopy)
{
    using Step = std::function<void(const QString& folder, const QString& lockFile)>;
    const struct
    {
        const char* name;
        Step spoil;
        Step repair;
        const char* reasonPart;
    } cases[] = {
        {"the lock folder is a symbolic link",
         [&](const QString& folder, const QString&) {
             QDir().mkpath(home->path() + QStringLiteral("/elsewhere"));
             QFile::link(home->path() + QStringLiteral("/elsewhere"), folder);
         },
         [](const QString& folder, const QString&) { QFile::remove(folder); }, "symbolic link"},
        {"a file in the way of the lock folder",
         [](const QString& folder, const QString&) { QFile(folder).open(QIODevice::WriteOnly); },
         [](const QString& folder, const QString&) { QFile::remove(folder); }, "is not a folder"},
        {"a folder in the way of the lock file", [](const QString&, const QString& file) { QDir().mkpath(file); },
         [](const QString&, const QString& file) { QDir().rmdir(file); }, "not a regular file (a folder)"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ftp = FtpServerOnPort21(QStringLiteral("127.0.84.%1").arg(4 + round++));
        ASSERT_TRUE(ftp->isRunning());
        open(*ftp, 10);
        (*w)->ToBePublish[0] = QStringLiteral("TF");
        (*w)->showpublish();
        auto upload = FTPSessionClass::Create();
        upload->SetLoginInfo(ftp->host(), ftp->user(), ftp->password());
        upload->SetServerDirectoryPathName(kFolder);
        upload->AddFileName(QStringLiteral("one.ics"));
        const QString folder = home->cacheHome() + QStringLiteral("/Orrimo/tmp/Remote file locks");
        const QString file = folder + QLatin1Char('/') + RemoteFileLockName(UploadRemoteFileKey(*upload));
        QDir().mkpath(QFileInfo(folder).path());
        c.spoil(folder, file);

        ASSERT_TRUE(w->uploadAll());
        EXPECT_TRUE(w->messageLine().contains(QString::fromLatin1(c.reasonPart))) << w->messageLine().toStdString();
        EXPECT_EQ((*w)->failedorok[0], QStringLiteral("F "));
        EXPECT_TRUE(w->statusShows(1, orrimo::Globals::failedpict));
        EXPECT_EQ(orrimo::Globals::failed, 1);
        EXPECT_EQ((*w)->moddate.at(1), 0.0);
        EXPECT_EQ(storesOf(*ftp, "one.ics"), 0);
        EXPECT_TRUE(ftp->transcript().isEmpty()) << ftp->transcript().join(u'|').toStdString();

        c.repair(folder, file);
        ASSERT_TRUE(w->uploadAll());
        EXPECT_EQ(w->messageLine(), QStringLiteral("Transfer complete"));
        EXPECT_EQ((*w)->failedorok[0], QStringLiteral("T "));
        EXPECT_EQ(onServer(*ftp, "one.ics"), kCalendarCopy);
    }
}

// Blanks typed around the Configs tab's server, login and folder are kept in the fields, but the preferences file
// gives them back to both programs without (the daemon names the file so): the window's upload of one.ics is the same
// remote file as the other program's, whose lock it waits for, and it logs on as the daemon would.
TEST_F(LockedUploadTest, BlanksTypedAroundTheServerNameTheRemoteFileAsTheDaemonDoes)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.143.24"));
    ASSERT_TRUE(ftp->isRunning());
    open(*ftp, 60);
    (*w)->TabPanel1()->setValue(orrimo::kConfigs);
    const auto type = [&](const char* field, const QString& text) {
        (*w)->control<QLineEdit>(QString::fromLatin1(field))->setText(text);
    };
    type("iPHPServer", QStringLiteral(" ") + ftp->host() + QStringLiteral(" "));
    type("iPHPLogin", ftp->user() + QStringLiteral(" "));
    type("iPHPpassword", ftp->password() + QStringLiteral("\t"));
    type("iPHPPath", kFolder + QStringLiteral("  "));
    w->enterUploadTab();
    ASSERT_EQ((*w)->server[0], QStringLiteral(" ") + ftp->host() + QStringLiteral(" ")); // stored as typed
    auto other = otherProgramWriting(*ftp);
    ASSERT_TRUE(other->holds()) << other->answer().toStdString();

    w->uploadButton()->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (*w)->failedorok[0] == QStringLiteral(" T") && onServer(*ftp, "two.ics") == kCalendarCopy; },
        20000));
    EXPECT_EQ(orrimo::UploadsWaitingForLock(), 1);
    EXPECT_EQ(storesOf(*ftp, "one.ics"), 0);

    ASSERT_TRUE(other->release());
    ASSERT_TRUE(testsupport::waitUntil([&] { return w->uploadButton()->isEnabled(); }, 20000));
    EXPECT_EQ(w->messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ(onServer(*ftp, "one.ics"), kCalendarCopy);
    EXPECT_TRUE(ftp->transcript().contains(QStringLiteral("USER ") + ftp->user()));
}

} // namespace
