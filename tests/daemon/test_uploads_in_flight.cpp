// Passes called one after another while uploads of the earlier ones have not answered (pyftpdlib on port 21 of
// loopback addresses of these tests holds the reply that ends each upload until the test creates its release file):
// which remote files count as the same, what a later pass holds back, and which pass dates a calendar.
#include "common/calendar_copy.h"
#include "common/remote_file_lock.h"
#include "daemon/settings_load.h"
#include "daemon/upload_pass.h"
#include "daemon/uploads_in_flight.h"
#include "daemon_fixture.h"
#include "ftp/ftp_session.h"
#include "support/ftp_test_server.h"
#include "support/qt_printers.h"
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

// Work is published to two servers, A and B, each holding the end of every upload until the test lets it go. The
// calendar changes while pass 1's upload to B is still held; from then on each pass finds one server's file still
// written and starts only the other upload: pass 2 only A's (B still writes the old text), pass 3 only B's (A's
// upload of pass 2 writes a copy of the same file: it counts for pass 3). Pass 4 starts none: A holds pass 2's copy
// whole while pass 3, which counts that upload, still waits for B, and B is still written from that copy; both count
// for pass 4. Each pass settles the uploads that count for it: pass 1 dates the calendar with the old text's time
// once both its uploads answered, pass 2 (which started only one upload of the new text) dates nothing, and passes 3
// and 4 the new text's time. The next pass then finds the calendar unchanged.
TEST(UploadsInFlight, ACalendarChangedDuringItsUploadsIsDatedOnceBothServersHoldTheNewText)
{
    testsupport::TempHome home;
    LogRecorder log;
    struct HeldServer
    {
        QString release;
        std::unique_ptr<testsupport::FtpTestServer> ftp;
        int stores() const { return int(ftp->transcript().filter(QStringLiteral("STOR ")).size()); }
    };
    HeldServer a{home.path() + QStringLiteral("/release A"), {}};
    HeldServer b{home.path() + QStringLiteral("/release B"), {}};
    PrefsSetup setup;
    for (HeldServer* server : {&a, &b}) {
        testsupport::FtpTestServer::Options options;
        options.holdStoreReplyUntil = server->release;
        server->ftp = testsupport::FtpServerOnPort21(
            server == &a ? QStringLiteral("127.0.141.3") : QStringLiteral("127.0.141.4"), options);
        ASSERT_TRUE(server->ftp->isRunning());
        ConfigSetup config;
        config.server = server->ftp->host();
        config.path = QStringLiteral("/");
        config.marks = QStringLiteral("T");
        setup.configs.append(config);
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString work = home.path() + QStringLiteral("/Calendars/Work.ics");
    const QByteArray oldText = "BEGIN:VCALENDAR\r\nSUMMARY:old\r\nEND:VCALENDAR\r\n";
    const QByteArray newText = "BEGIN:VCALENDAR\r\nSUMMARY:new\r\nEND:VCALENDAR\r\n";
    writeBytes(work, oldText);
    setModificationTime(work, now - 5000);
    setup.calendars = {{QFileInfo(work).path() + QStringLiteral("/"), QStringLiteral("Work.ics"),
                        QStringLiteral("Work"), QStringLiteral("100")}};
    writePrefs(setup);

    DaemonHarness h;
    ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
    const auto date = [] { return storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")); };
    // Lets one held upload of `server` answer, then holds its next ones again.
    const auto answerOne = [&](const HeldServer& server) {
        const int before = h.g.fichierencours;
        writeBytes(server.release, QByteArray());
        const bool answered = testsupport::waitUntil([&] { return h.g.fichierencours == before - 1; }, 30000);
        QFile::remove(server.release);
        return answered;
    };
    const auto pass = [&](int storesA, int storesB) {
        RunUploadPass(h.g);
        return testsupport::waitUntil([&] { return a.stores() == storesA && b.stores() == storesB; }, 30000);
    };

    ASSERT_TRUE(pass(1, 1));
    ASSERT_TRUE(answerOne(a));
    EXPECT_EQ(date(), QStringLiteral("100"));
    writeBytes(work, newText);
    setModificationTime(work, now - 100);

    ASSERT_TRUE(pass(2, 1));
    ASSERT_TRUE(answerOne(b));
    EXPECT_EQ(date(), QString::number(now - 5000)); // pass 1's uploads, both of the old text

    ASSERT_TRUE(pass(2, 2));
    ASSERT_TRUE(answerOne(a));
    EXPECT_EQ(date(), QString::number(now - 5000)); // pass 2 started no upload to B

    RunUploadPass(h.g);
    EXPECT_EQ(h.g.fichierencours, 1);
    ASSERT_TRUE(answerOne(b));
    EXPECT_EQ(date(), QString::number(now - 100)); // pass 3's upload to B and pass 2's to A
    EXPECT_EQ(h.g.fichierencours, 0);
    EXPECT_EQ(a.stores(), 2);
    EXPECT_EQ(b.stores(), 2);
    for (const HeldServer* server : {&a, &b})
        EXPECT_EQ(readBytes(server->ftp->root() + QStringLiteral("/Work.ics")), CleanCalendarText(newText));
    log.lines.clear();
    RunUploadPass(h.g);
    EXPECT_EQ(h.g.fichierencours, 0);
    EXPECT_EQ(log.count(QStringLiteral("Orrimo application: Work calendar unchanged")), 2);
    EXPECT_EQ(h.g.uploadDates.PassesKept(), 0);
}

} // namespace
