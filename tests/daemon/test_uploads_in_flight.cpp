// Passes called one after another while uploads of the earlier ones have not answered (pyftpdlib on port 21 of
// 127.0.132.11 holds the reply that ends each upload until the test creates its release file): which remote files
// count as the same, and what a later pass holds back.
#include "common/calendar_copy.h"
#include "common/remote_file_lock.h"
#include "daemon/settings_load.h"
#include "daemon/upload_pass.h"
#include "daemon/uploads_in_flight.h"
#include "daemon_fixture.h"
#include "ftp/ftp_session.h"
#include "support/ftp_test_server.h"
#include "support/wait.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace daemontest;
using namespace orrimo::daemon;

namespace {

std::shared_ptr<FTPSessionClass> uploadSession(const QString& server, int port, const QString& user,
                                               const QString& folder, const QString& file)
{
    auto session = FTPSessionClass::Create(QStringLiteral("0"));
    session->SetLoginInfo(server, user, QStringLiteral("secret"));
    session->CommandPort = port;
    session->SetServerDirectoryPathName(folder);
    session->SetLocalFolderItem(QStringLiteral("/tmp/copies/") + file);
    return session;
}

TEST(RemoteFile, SameServerWithoutRegardToCaseSameFolderAfterNormalisation)
{
    const QString base = UploadRemoteFileKey(*uploadSession("ftp.example.org", 21, "joe", "/www/cal", "Work.ics"));
    const struct
    {
        const char* name;
        std::shared_ptr<FTPSessionClass> session;
        bool same;
    } cases[] = {
        {"server in capitals", uploadSession("FTP.Example.ORG", 21, "joe", "/www/cal", "Work.ics"), true},
        {"folder with a trailing /", uploadSession("ftp.example.org", 21, "joe", "/www/cal/", "Work.ics"), true},
        {"folder with doubled /", uploadSession("ftp.example.org", 21, "joe", "//www//cal", "Work.ics"), true},
        {"another port", uploadSession("ftp.example.org", 2121, "joe", "/www/cal", "Work.ics"), false},
        {"another user", uploadSession("ftp.example.org", 21, "Joe", "/www/cal", "Work.ics"), false},
        {"another folder", uploadSession("ftp.example.org", 21, "joe", "/www/Cal", "Work.ics"), false},
        {"another name", uploadSession("ftp.example.org", 21, "joe", "/www/cal", "work.ics"), false},
        {"another server", uploadSession("ftp2.example.org", 21, "joe", "/www/cal", "Work.ics"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UploadRemoteFileKey(*c.session) == base, c.same);
    }
}

// Pass 1 publishes Work into /site; before it answers, a reload adds two configurations: one names the same folder
// in another form, one another folder. Pass 2 starts only the upload to the other folder: the calendar stays due,
// its date untouched, and the rest of the pass runs. Once every upload of it has answered (both made from the same
// copy time), it has its date, and the next pass finds it unchanged.
TEST(UploadsInFlight, APassHoldsBackUploadsOfFilesAnEarlierPassStillWrites)
{
    testsupport::TempHome home;
    LogRecorder log;
    const QString release = home.path() + QStringLiteral("/release");
    testsupport::FtpTestServer::Options options;
    options.holdStoreReplyUntil = release;
    auto ftp = testsupport::FtpServerOnPort21(QStringLiteral("127.0.132.11"), options);
    ASSERT_TRUE(ftp->isRunning());
    QDir().mkpath(ftp->root() + QStringLiteral("/site"));
    QDir().mkpath(ftp->root() + QStringLiteral("/other"));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString calendars = home.path() + QStringLiteral("/Calendars/");
    const QByteArray text = "BEGIN:VCALENDAR\r\nSUMMARY:work\r\nEND:VCALENDAR\r\n";
    writeBytes(calendars + QStringLiteral("Work.ics"), text);
    setModificationTime(calendars + QStringLiteral("Work.ics"), now - 5000);
    PrefsSetup setup;
    setup.calendars = {{calendars, QStringLiteral("Work.ics"), QStringLiteral("Work"), QStringLiteral("100")}};
    ConfigSetup site;
    site.server = ftp->host();
    site.path = QStringLiteral("/site");
    site.marks = QStringLiteral("T");
    setup.configs = {site};
    writePrefs(setup);

    DaemonHarness h;
    ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
    RunUploadPass(h.g);
    const auto stores = [&] { return ftp->transcript().filter(QStringLiteral("STOR ")).size(); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return stores() == 1; }, 30000));

    ConfigSetup sameFolder = site;
    sameFolder.path = QStringLiteral("//site/");
    ConfigSetup other = site;
    other.path = QStringLiteral("/other");
    setup.configs = {site, sameFolder, other};
    writePrefs(setup);
    markPrefsChanged();
    RunUploadPass(h.g);
    EXPECT_EQ(h.g.fichierencours, 2);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return readBytes(ftp->root() + QStringLiteral("/other/Work.ics")) == CleanCalendarText(text); }, 30000));
    EXPECT_EQ(stores(), 2);
    EXPECT_EQ(h.g.calendars[0].taille, 100);
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QStringLiteral("100"));

    writeBytes(release, QByteArray());
    ASSERT_TRUE(testsupport::waitUntil([&] { return h.g.fichierencours == 0; }, 30000));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QString::number(now - 5000));
    EXPECT_EQ(h.g.remoteWrites.size(), 0u);

    log.lines.clear();
    RunUploadPass(h.g);
    EXPECT_EQ(h.g.fichierencours, 0);
    EXPECT_EQ(log.count(QStringLiteral("Orrimo application: Work calendar unchanged")), 3);
}

} // namespace
