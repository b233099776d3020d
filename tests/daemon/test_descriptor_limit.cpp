// The staged "Daemon Orrimo" started under a limit of open files (prlimit). A pass holds descriptors only for the
// sessions it runs, whatever the number of uploads waiting in its queue: with a soft and hard limit of 64, 100
// calendars published to two FTP servers (pyftpdlib on port 21 of two loopback addresses of these tests) all arrive
// whole, and no upload sends a STOR that does not end with the whole file. A daemon started with a soft limit below
// its hard one raises it to the hard one.
#include "common/calendar_copy.h"
#include "end_to_end_fixture.h"
#include "support/ftp_test_server.h"

#include <QFile>
#include <QRegularExpression>

using namespace daemontest;

namespace {

const QByteArray kPrlimit = "/usr/bin/prlimit";

// The soft limit of open files of process `pid` ("Max open files  64  4096  files" in its limits), or -1.
qint64 softOpenFileLimit(pid_t pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression line(QStringLiteral("^Max open files\\s+(\\d+)\\s"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(limits.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

class DescriptorLimitTest : public EndToEndTest
{
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        if (!QFile::exists(QString::fromLatin1(kPrlimit)))
            GTEST_SKIP() << "no prlimit on this machine";
    }
};

TEST_F(DescriptorLimitTest, APassOfManyUploadsUnderSixtyFourDescriptorsDeliversEveryFileWhole)
{
    constexpr int kCalendars = 100;
    auto first = testsupport::FtpServerOnPort21(QStringLiteral("127.0.86.1"));
    auto second = testsupport::FtpServerOnPort21(QStringLiteral("127.0.86.2"));
    ASSERT_TRUE(first->isRunning() && second->isRunning());
    const auto nameOf = [](int i) { return QStringLiteral("Cal%1").arg(i); };
    const auto textOf = [](int i) {
        return "BEGIN:VCALENDAR\r\nSUMMARY:calendar " + QByteArray::number(i) + "\r\nEND:VCALENDAR\r\n";
    };
    PrefsSetup setup;
    for (int i = 1; i <= kCalendars; ++i) {
        addCalendar(nameOf(i) + QStringLiteral(".ics"), now - 5000 - i, textOf(i));
        setup.calendars.append({calendars, nameOf(i) + QStringLiteral(".ics"), nameOf(i), {}});
    }
    for (const auto* ftp : {first.get(), second.get()}) {
        ConfigSetup c;
        c.name = ftp->host();
        c.server = ftp->host();
        c.path = QStringLiteral("/");
        c.marks = QString(kCalendars, QLatin1Char('T'));
        setup.configs.append(c);
    }
    writePrefs(setup);

    const pid_t pid = startDaemon({kPrlimit, "--nofile=64:64", "--"});
    ASSERT_EQ(softOpenFileLimit(pid), 64);
    // The first pass has answered for every calendar once each has a stored date (the failed-upload date for one
    // that failed).
    const auto date = [](int i) { return storedValue(QStringLiteral("CalendarDate"), QString::number(i)); };
    ASSERT_TRUE(waitFor(
        [&] {
            for (int i = 1; i <= kCalendars; ++i)
                if (date(i).isEmpty())
                    return false;
            return true;
        },
        120000));
    for (int i = 1; i <= kCalendars; ++i) {
        SCOPED_TRACE(nameOf(i).toStdString());
        EXPECT_EQ(date(i), QString::number(now - 5000 - i));
    }
    for (const auto* ftp : {first.get(), second.get()}) {
        SCOPED_TRACE(ftp->host().toStdString());
        const QStringList transcript = ftp->transcript();
        for (int i = 1; i <= kCalendars; ++i) {
            const QString file = nameOf(i) + QStringLiteral(".ics");
            EXPECT_EQ(readBytes(ftp->root() + QLatin1Char('/') + file), CleanCalendarText(textOf(i)))
                << file.toStdString();
            EXPECT_EQ(transcript.count(QStringLiteral("STOR ") + file), 1) << file.toStdString();
        }
        EXPECT_EQ(ftp->uploadEnds().filter(QStringLiteral("incomplete")), QStringList());
    }
    if (log.available())
        EXPECT_EQ(log.lines.filter(QStringLiteral("failed")), QStringList());
    daemon.stop(pid);
}

TEST_F(DescriptorLimitTest, TheDaemonRaisesItsSoftLimitOfOpenFilesToTheHardOne)
{
    publishWorkLocally();
    const pid_t pid = startDaemon({kPrlimit, "--nofile=64:4096", "--"});
    EXPECT_EQ(softOpenFileLimit(pid), 4096);
    daemon.stop(pid);
}

} // namespace
