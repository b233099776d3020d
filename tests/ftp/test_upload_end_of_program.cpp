// A program that ends normally in the middle of an upload cuts the upload: the server sees the data connection reset,
// never the orderly end that it takes for the end of the file. Against pyftpdlib, whose log tells a complete upload
// from an incomplete one; the program ends once the server has accepted the transfer (before a byte is sent), and
// half-way through the file (its last chunk handed to the system, the next not yet read). The server sends its 150
// only once it has taken the data connection: a program that ended before that would leave it no upload to log.
#include "support/ftp_helpers.h"
#include "support/ftp_test_server.h"
#include "support/wait.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;

// Fault: the connection was closed in order at the end of the program, and the server logged what it had received
// (nothing at all) as a complete upload.
TEST(UploadEndOfProgram, AnUploadCutByTheProgramsEndIsResetNotEndedInOrder)
{
    // Half the file is more than the system's buffers hold, so the server is taking it by then.
    const QByteArray file = randomBytes(16 * 1024 * 1024, 3);
    struct Case
    {
        const char* name;
        QString when;
    };
    const Case cases[] = {{"before the first byte", QStringLiteral("accepted")},
                          {"half-way", QString::number(file.size() / 2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpTestServer::Options options;
        options.acceptBefore150 = true;
        FtpTestServer server(options);
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        QTemporaryDir local;
        const QString path = writeFile(local.path() + QStringLiteral("/cal.ics"), file);

        QProcess uploader;
        uploader.setProcessChannelMode(QProcess::ForwardedChannels);
        uploader.start(QStringLiteral(ORRIMO_FTP_EXIT_UPLOADER), {QString::number(server.port()), path, c.when});
        ASSERT_TRUE(uploader.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return uploader.state() == QProcess::NotRunning; }, 20000));
        ASSERT_EQ(uploader.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(uploader.exitCode(), 0) << "the upload did not reach that point and go on";

        // The server reads what the system holds of the file before it sees the reset; on a loaded machine that
        // takes a Python server a while, hence the long bound.
        ASSERT_TRUE(waitUntil([&] { return !server.uploadEnds().isEmpty(); }, 60000)) << "the server logged no upload";
        EXPECT_EQ(server.uploadEnds(), QStringList{QStringLiteral("incomplete cal.ics")});
        EXPECT_LT(readFile(server.root() + QStringLiteral("/cal.ics")).size(), file.size());
    }
}
