// The staged "Daemon Orrimo" against a scripted FTP server on port 21 of 127.0.86.1 that never answers STOR and
// sends one byte every 2 s on the upload's data connection. Those bytes are not the upload's: the upload fails at
// the configuration's 5 s time-out, the failure is logged, and a soft quit asked while the server goes on ends the
// daemon once the upload has failed.
#include "end_to_end_fixture.h"
#include "support/scripted_ftp_server.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace daemontest;

namespace {

const QString kFtpHost = QStringLiteral("127.0.86.1");

} // namespace

TEST_F(EndToEndTest, UploadWhoseDataConnectionTricklesFailsAtItsTimeOutAndTheSoftQuitEnds)
{
    testsupport::ScriptedFtpServer server(QHostAddress(kFtpHost), 21);
    ASSERT_TRUE(server.isListening());
    server.replies["STOR"] = "";
    server.dataTrickleMs = 2000;
    publishWorkByFtp(kFtpHost, [](ConfigSetup& c) { c.timeout = 5; });

    const pid_t pid = startDaemon();
    ASSERT_TRUE(waitFor([&] { return !server.commands.filter(QStringLiteral("STOR ")).isEmpty(); }))
        << server.commands.join(u'|').toStdString();
    QElapsedTimer sinceStor;
    sinceStor.start();
    writeBytes(quitRequest(), "quit");
    EXPECT_EQ(waitForExit(pid, 30000), std::optional<int>(0)) << "the daemon still runs after 30 s";
    const qint64 ended = sinceStor.elapsed();
    EXPECT_GE(ended, 4000) << "the upload ends at its time-out, not before";
    EXPECT_LE(ended, 15000);
    EXPECT_TRUE(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")).startsWith(u'-'))
        << "the failed upload's date";
    log.poll();
    if (log.available()) {
        const qsizetype failed = log.lines.indexOf(kJob + "Work calendar failed to be uploaded");
        const qsizetype quit = log.lines.indexOf(kJob + "Soft quit");
        EXPECT_GE(failed, 0) << log.lines.join(u'\n').toStdString();
        EXPECT_GT(quit, failed);
    }
    daemon.stop(pid);
}
