// The staged "Daemon Orrimo" ended while its uploads have not answered. The FTP server (pyftpdlib on port 21 of
// a loopback address of these tests) writes each uploaded file whole and then holds the reply that ends the upload
// until the test creates its release file. A calendar's upload date may reach the preferences file only once the
// server has answered every upload of it: a daemon killed before that leaves the file as it was, so the next start
// publishes those calendars again; one asked to quit (the request file, SIGTERM, SIGINT) drops the uploads still
// queued, waits for the answers of the running ones, saves their dates and ends with status 0.
#include "common/calendar_copy.h"
#include "end_to_end_fixture.h"
#include "support/ftp_test_server.h"

#include <csignal>

using namespace daemontest;

namespace {

class HeldUploadsTest : public EndToEndTest
{
protected:
    // A server whose uploads end only once the release file exists.
    void startServer(const QString& host)
    {
        QFile::remove(release());
        testsupport::FtpTestServer::Options options;
        options.holdStoreReplyUntil = release();
        ftp.reset();
        ftp = testsupport::FtpServerOnPort21(host, options);
    }
    QString release() const { return home.path() + QStringLiteral("/release uploads"); }
    void releaseUploads() { writeBytes(release(), QByteArray()); }

    // `count` calendars, "Cal<i>.ics", each dated now - 5000 - i, the first with an earlier stored date of "100",
    // published by FTP into each of `folders` of the server.
    void publish(int count, const QStringList& folders)
    {
        PrefsSetup setup;
        texts.clear();
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Cal%1").arg(i);
            const QByteArray text =
                "BEGIN:VCALENDAR\r\nSUMMARY:" + name.toUtf8() + " " + QByteArray(2000, 'x') + "\r\nEND:VCALENDAR\r\n";
            addCalendar(name + QStringLiteral(".ics"), now - 5000 - i, text);
            texts.append(CleanCalendarText(text));
            setup.calendars.append(
                {calendars, name + QStringLiteral(".ics"), name, i == 0 ? QStringLiteral("100") : QString()});
        }
        for (const QString& folder : folders) {
            QDir().mkpath(ftp->root() + folder);
            ConfigSetup c;
            c.name = folder;
            c.server = ftp->host();
            c.path = folder;
            c.marks = QString(count, QLatin1Char('T'));
            c.timeout = 120;
            setup.configs.append(c);
        }
        writePrefs(setup);
        this->folders = folders;
    }

    int stores() const { return int(ftp->transcript().filter(QStringLiteral("STOR ")).size()); }

    // How many calendars are written whole on the server, over every folder.
    int wholeOnServer() const
    {
        int whole = 0;
        for (const QString& folder : folders)
            for (int i = 0; i < texts.size(); ++i)
                whole += readBytes(ftp->root() + folder + QStringLiteral("/Cal%1.ics").arg(i)) == texts[i];
        return whole;
    }

    // The "CalendarDate" entries of the file, in calendar order.
    QStringList storedDates() const
    {
        QStringList dates;
        for (int i = 0; i < texts.size(); ++i)
            dates.append(storedValue(QStringLiteral("CalendarDate"), QString::number(i + 1)));
        return dates;
    }
    QStringList datesBefore() const
    {
        QStringList dates(texts.size());
        dates[0] = QStringLiteral("100");
        return dates;
    }
    QStringList copyTimes() const
    {
        QStringList dates;
        for (int i = 0; i < texts.size(); ++i)
            dates.append(QString::number(now - 5000 - i));
        return dates;
    }

    std::unique_ptr<testsupport::FtpTestServer> ftp;
    QList<QByteArray> texts;
    QStringList folders;
};

// Killed (SIGKILL, as the window's forced quit does) after the pass handed every upload over and before any
// answered (four run, the queue's limit for one server, and two wait): the file keeps every date it held, and the
// next start publishes every calendar again.
TEST_F(HeldUploadsTest, KilledBeforeTheResultsLeavesNoDateAndTheNextStartPublishesAgain)
{
    startServer(QStringLiteral("127.0.132.1"));
    ASSERT_TRUE(ftp->isRunning());
    publish(3, {QStringLiteral("/a"), QStringLiteral("/b")});

    const pid_t first = startDaemon();
    ASSERT_TRUE(waitFor([&] { return stores() == 4 && wholeOnServer() == 4; }));
    EXPECT_EQ(storedDates(), datesBefore());
    daemon.stop(first);
    EXPECT_EQ(storedDates(), datesBefore());

    releaseUploads();
    const pid_t second = startDaemon();
    ASSERT_NE(second, first);
    EXPECT_TRUE(waitFor([&] { return storedDates() == copyTimes(); })) << storedDates().join(u' ').toStdString();
    EXPECT_EQ(stores(), 10);
    EXPECT_EQ(wholeOnServer(), 6);
    daemon.stop(second);
}

// A quit asked while uploads are held, by each of its three means, with six calendars of which the queue runs four
// (its limit for one server) and holds two: the two waiting never start, their calendars keeping their dates (due
// at the next start); the daemon goes on until every running upload has answered, then writes their dates and ends
// with status 0, as the soft quit does.
TEST_F(HeldUploadsTest, AQuitAskedDuringUploadsDropsTheQueuedOnesAndAwaitsTheRunningOnes)
{
    const struct
    {
        const char* name;
        int signal; // 0: the request file
    } cases[] = {{"QuitDaemon", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    constexpr int kCalendars = 6;
    constexpr int kRunning = 4;
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startServer(QStringLiteral("127.0.132.%1").arg(2 + round++));
        ASSERT_TRUE(ftp->isRunning());
        publish(kCalendars, {QStringLiteral("/site")});
        log.poll();
        log.lines.clear();

        const pid_t pid = startDaemon();
        ASSERT_TRUE(waitFor([&] { return stores() == kRunning && wholeOnServer() == kRunning; }));
        if (c.signal)
            ::kill(pid, c.signal);
        else
            writeBytes(quitRequest(), "quit");
        // A signal is taken at once, the request at the watcher's next tick (every 10 s); the daemon still waits for
        // its running uploads.
        EXPECT_FALSE(waitFor([&] { return daemon.exitStatus(pid).has_value(); }, c.signal ? 1500 : 11000));
        EXPECT_EQ(storedDates(), datesBefore());

        releaseUploads();
        EXPECT_EQ(waitForExit(pid, 40000), std::optional<int>(0));
        QStringList expected = copyTimes().mid(0, kRunning);
        expected += datesBefore().mid(kRunning);
        EXPECT_EQ(storedDates(), expected);
        EXPECT_FALSE(QFileInfo::exists(quitRequest()));
        EXPECT_EQ(stores(), kRunning);
        EXPECT_EQ(wholeOnServer(), kRunning);
        log.poll();
        if (log.available()) {
            const qsizetype quit = log.lines.indexOf(kJob + "Soft quit");
            for (int i = 0; i < kCalendars; ++i) {
                const qsizetype uploaded = log.lines.indexOf(kJob + QStringLiteral("Cal%1 calendar uploaded").arg(i));
                if (i < kRunning) {
                    EXPECT_GE(uploaded, 0) << i;
                    EXPECT_GT(quit, uploaded) << i;
                } else {
                    EXPECT_EQ(uploaded, -1) << i;
                }
            }
        }
    }
}

} // namespace
