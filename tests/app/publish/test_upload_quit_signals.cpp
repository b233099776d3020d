// SIGTERM (a logout), SIGINT and SIGHUP sent to a running Orrimo while "Upload All" sends a large calendar to a slow
// server (pyftpdlib taking the upload slowly): the program ends as its close does, once the upload has answered.
// The server holds the whole file, logged as a complete upload; the preferences file holds the calendar's new date
// and the edits made since the last tab change (a configuration added, its server path typed).
#include "tests/app/startup/startup_fixture.h"

#include "common/stored_dates.h"
#include "platform/files/file_times.h"
#include "support/file_time.h"
#include "support/ftp_test_server.h"

#include <QDateTime>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using testsupport::FtpServerOnPort21;
using testsupport::FtpTestServer;
using startuptest::putList;

namespace {

constexpr int kRate = 256 * 1024; // bytes a second the server takes, after a first second's worth at once
constexpr int kCalendarBytes = 6 * kRate;
constexpr double kOldDate = 12345;

// An iCalendar text with LF line ends, which its upload copy keeps byte for byte.
QByteArray largeCalendar()
{
    QByteArray text = "BEGIN:VCALENDAR\n";
    for (int i = 0; text.size() < kCalendarBytes; ++i)
        text += "BEGIN:VEVENT\nUID:" + QByteArray::number(i) + "\nSUMMARY:Event " + QByteArray::number(i) +
                "\nEND:VEVENT\n";
    return text + "END:VCALENDAR\n";
}

// One configuration publishing one calendar by FTP to `ftp`, its date kOldDate.
void writePreferences(const FtpTestServer& ftp, const QString& calendarFolder)
{
    startuptest::writePrefs([&](plistDict& r) {
        r.SetInteger(QStringLiteral("ConfigNumber"), 1);
        putList(r, QStringLiteral("ConfigName"), {QStringLiteral("Alpha")});
        putList(r, QStringLiteral("ServerName"), {ftp.host()});
        putList(r, QStringLiteral("Login"), {ftp.user()});
        putList(r, QStringLiteral("Password"), {ftp.password()});
        putList(r, QStringLiteral("Path"), {QStringLiteral("/")});
        putList(r, QStringLiteral("ToBePublish"), {QStringLiteral("T")});
        r.child(QStringLiteral("PassiveMode"))->SetBoolean(QStringLiteral("1"), true);
        r.child(QStringLiteral("Timeout"))->SetInteger(QStringLiteral("1"), 20);
        r.SetInteger(QStringLiteral("CalendarsNumber"), 1);
        putList(r, QStringLiteral("CalendarAbsPath"), {calendarFolder});
        putList(r, QStringLiteral("CalendarFile"), {QStringLiteral("cal.ics")});
        putList(r, QStringLiteral("CalendarRename"), {QStringLiteral("cal")});
        putList(r, QStringLiteral("CalendarDate"), {StoredDateText(kOldDate)});
    });
}

struct SignalCase
{
    const char* name;
    int signal;
};

} // namespace

// Fault: the signal ended the program at once: the server kept a cut file logged as a complete upload, and the
// edits made since the last tab change were lost.
TEST(UploadQuitSignals, ASignalEndsOrrimoOnceItsUploadHasAnsweredWithItsEditsSaved)
{
    const SignalCase cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    int hostByte = 5;
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome home;
        FtpTestServer::Options options;
        options.uploadBytesPerSecond = kRate;
        auto ftp = FtpServerOnPort21(QStringLiteral("127.0.61.%1").arg(hostByte++), options);
        ASSERT_TRUE(ftp->isRunning());
        const QString folder = home.path() + QStringLiteral("/cals/");
        const QByteArray calendar = largeCalendar();
        startuptest::writeBytes(folder + QStringLiteral("cal.ics"), calendar);
        // Written a minute before the run: a file written in the second of its upload copy stays due.
        testsupport::setModificationStamp(folder + QStringLiteral("cal.ics"), QDateTime::currentSecsSinceEpoch() - 60, 0);
        const double calendarTime = double(platform::FolderItem(folder + QStringLiteral("cal.ics")).ModificationTime());
        writePreferences(*ftp, folder);

        QProcess orrimo;
        orrimo.setProcessChannelMode(QProcess::SeparateChannels);
        orrimo.setReadChannel(QProcess::StandardOutput);
        orrimo.start(QStringLiteral(ORRIMO_SCRIPTED_USER), {});
        ASSERT_TRUE(orrimo.waitForStarted());
        QByteArray said;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                said += orrimo.readAllStandardOutput();
                return said.contains("ready\n") || orrimo.state() == QProcess::NotRunning;
            },
            20000));
        ASSERT_TRUE(said.contains("ready\n")) << said.toStdString() << orrimo.readAllStandardError().toStdString();
        const QString served = ftp->root() + QStringLiteral("/cal.ics");
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo(served).size() > 0; }, 20000));
        ASSERT_TRUE(ftp->uploadEnds().isEmpty()) << "the upload ended before the signal";

        ::kill(pid_t(orrimo.processId()), c.signal);
        ASSERT_TRUE(orrimo.waitForFinished(60000)) << "Orrimo did not end";
        EXPECT_EQ(orrimo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(orrimo.exitCode(), 0);

        ASSERT_TRUE(testsupport::waitUntil([&] { return !ftp->uploadEnds().isEmpty(); }, 10000));
        EXPECT_EQ(ftp->uploadEnds(), QStringList{QStringLiteral("complete cal.ics")});
        EXPECT_TRUE(startuptest::readBytes(served) == calendar)
            << "the server holds " << QFileInfo(served).size() << " of " << calendar.size() << " bytes";
        plist saved{platform::FolderItem(startuptest::prefsPath())};
        plistDict& root = *saved.root;
        EXPECT_EQ(root.child(QStringLiteral("CalendarDate"))->GetString(QStringLiteral("1")),
                  StoredDateText(calendarTime));
        EXPECT_EQ(root.GetInteger(QStringLiteral("ConfigNumber")), 2);
        EXPECT_EQ(root.child(QStringLiteral("ConfigName"))->GetString(QStringLiteral("2")),
                  QStringLiteral("NewConfig1"));
        EXPECT_EQ(root.child(QStringLiteral("Path"))->GetString(QStringLiteral("2")), QStringLiteral("/edited/"));
    }
}
