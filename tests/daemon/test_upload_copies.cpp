// A copy an upload sends is its own: a later pass that writes a copy of the same upload name never replaces it before
// that upload has read it. Two calendars share the upload name "Work" and go to two servers: a scripted server on
// port 21 of 127.0.143.22, which keeps its greeting until the test lets it go (so the first pass's upload has not
// opened its copy yet), and pyftpdlib on port 21 of 127.0.143.23.
#include "common/calendar_copy.h"
#include "daemon/settings_load.h"
#include "daemon/upload_pass.h"
#include "daemon_fixture.h"
#include "support/ftp_test_server.h"
#include "support/qt_printers.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QDateTime>
#include <QDir>
#include <gtest/gtest.h>

using namespace daemontest;
using namespace orrimo::daemon;

namespace {

TEST(UploadCopies, ALaterPassNeverReplacesACopyAnEarlierUploadHasYetToSend)
{
    testsupport::TempHome home;
    LogRecorder log;
    testsupport::ScriptedFtpServer held(QHostAddress(QStringLiteral("127.0.143.22")), 21);
    ASSERT_TRUE(held.isListening());
    held.holdGreeting = true;
    auto other = testsupport::FtpServerOnPort21(QStringLiteral("127.0.143.23"));
    ASSERT_TRUE(other->isRunning());

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString calendars = home.path() + QStringLiteral("/Calendars/");
    const QByteArray first = "BEGIN:VCALENDAR\r\nSUMMARY:first calendar\r\nEND:VCALENDAR\r\n";
    const QByteArray second = "BEGIN:VCALENDAR\r\nSUMMARY:second calendar, edited\r\nEND:VCALENDAR\r\n";
    writeBytes(calendars + QStringLiteral("First.ics"), first);
    setModificationTime(calendars + QStringLiteral("First.ics"), now - 5000);
    writeBytes(calendars + QStringLiteral("Second.ics"), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    setModificationTime(calendars + QStringLiteral("Second.ics"), now - 4000);
    PrefsSetup setup;
    // The first is due; the second was published at its file's time.
    setup.calendars = {{calendars, QStringLiteral("First.ics"), QStringLiteral("Work"), QStringLiteral("100")},
                       {calendars, QStringLiteral("Second.ics"), QStringLiteral("Work"), QString::number(now - 4000)}};
    ConfigSetup a;
    a.server = QStringLiteral("127.0.143.22");
    a.path = QStringLiteral("/");
    a.marks = QStringLiteral("TF");
    a.timeout = 60;
    ConfigSetup b = a;
    b.server = other->host();
    b.marks = QStringLiteral("FT");
    setup.configs = {a, b};
    writePrefs(setup);

    DaemonHarness h;
    ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
    RunUploadPass(h.g);
    ASSERT_TRUE(testsupport::waitUntil([&] { return held.connected(); }, 30000));

    // The second calendar is edited; the next pass copies it under the same name and publishes it.
    writeBytes(calendars + QStringLiteral("Second.ics"), second);
    setModificationTime(calendars + QStringLiteral("Second.ics"), now - 100);
    RunUploadPass(h.g);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return readBytes(other->root() + QStringLiteral("/Work.ics")) == CleanCalendarText(second); }, 30000));

    // Only now does the first pass's upload open its copy.
    held.releaseGreeting();
    ASSERT_TRUE(testsupport::waitUntil([&] { return h.g.fichierencours == 0; }, 30000));
    EXPECT_TRUE(held.commands.contains(QStringLiteral("STOR Work.ics")));
    EXPECT_EQ(held.stored, CleanCalendarText(first));
    EXPECT_EQ(h.g.calendars[0].taille, double(now - 5000));
}

// A numbered copy folder is emptied once the uploads that send from it have answered. Work goes to two pyftpdlib
// servers; A (port 21 of 127.0.148.1) holds the end of its uploads until the test lets it go, B (127.0.148.2) answers
// at once. The calendar is edited while pass 1's upload to A is held: pass 2 writes its copy into the subfolder "1"
// (pass 1's copy is still being sent), holds back A's upload and sends B's. Once B has answered, "1" holds no copy;
// pass 3 copies the calendar afresh and publishes it to both servers.
TEST(UploadCopies, ANumberedCopyFolderIsEmptiedOnceItsUploadsHaveAnswered)
{
    testsupport::TempHome home;
    LogRecorder log;
    const QString release = home.path() + QStringLiteral("/release A");
    testsupport::FtpTestServer::Options heldOptions;
    heldOptions.holdStoreReplyUntil = release;
    auto a = testsupport::FtpServerOnPort21(QStringLiteral("127.0.148.1"), heldOptions);
    auto b = testsupport::FtpServerOnPort21(QStringLiteral("127.0.148.2"));
    ASSERT_TRUE(a->isRunning());
    ASSERT_TRUE(b->isRunning());

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString work = home.path() + QStringLiteral("/Calendars/Work.ics");
    const QByteArray oldText = "BEGIN:VCALENDAR\r\nSUMMARY:old\r\nEND:VCALENDAR\r\n";
    const QByteArray newText = "BEGIN:VCALENDAR\r\nSUMMARY:new\r\nEND:VCALENDAR\r\n";
    writeBytes(work, oldText);
    setModificationTime(work, now - 5000);
    PrefsSetup setup;
    setup.calendars = {{QFileInfo(work).path() + QStringLiteral("/"), QStringLiteral("Work.ics"),
                        QStringLiteral("Work"), QStringLiteral("100")}};
    for (const auto* server : {a.get(), b.get()}) {
        ConfigSetup config;
        config.server = server->host();
        config.path = QStringLiteral("/");
        config.marks = QStringLiteral("T");
        setup.configs.append(config);
    }
    writePrefs(setup);

    DaemonHarness h;
    ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
    const QString subfolder = h.g.copyFolder + QStringLiteral("/1");
    const auto copiesIn = [](const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    };
    const auto onServer = [](const testsupport::FtpTestServer& server) {
        return readBytes(server.root() + QStringLiteral("/Work.ics"));
    };
    RunUploadPass(h.g);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return h.g.fichierencours == 1 && onServer(*a) == CleanCalendarText(oldText); }, 30000));

    writeBytes(work, newText);
    setModificationTime(work, now - 100);
    RunUploadPass(h.g);
    EXPECT_EQ(copiesIn(subfolder), QStringList{QStringLiteral("Work.ics")});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return h.g.fichierencours == 1 && onServer(*b) == CleanCalendarText(newText); }, 30000));
    EXPECT_EQ(copiesIn(subfolder), QStringList());

    writeBytes(release, QByteArray());
    ASSERT_TRUE(testsupport::waitUntil([&] { return h.g.fichierencours == 0; }, 30000));
    EXPECT_EQ(h.g.calendars[0].taille, double(now - 5000));
    RunUploadPass(h.g);
    ASSERT_TRUE(testsupport::waitUntil([&] { return h.g.fichierencours == 0; }, 30000));
    EXPECT_EQ(onServer(*a), CleanCalendarText(newText));
    EXPECT_EQ(onServer(*b), CleanCalendarText(newText));
    EXPECT_EQ(h.g.calendars[0].taille, double(now - 100));
    EXPECT_EQ(copiesIn(subfolder), QStringList());
}

} // namespace
