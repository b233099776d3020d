// An upload's data connection never ends in order while the file is cut short (the server would store the part it
// got as the whole file), and a slow link is not an idle one: against the scripted server, stalling or taking the
// file slowly.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/lingering_limit.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace testsupport;

namespace {

const QString kTimedOut = QStringLiteral("Error: The connection timed out. Ending session.");

struct UploadScene
{
    ScriptedFtpServer server;
    QTemporaryDir local;
    std::shared_ptr<FTPSessionClass> session;
    QByteArray file;

    void start(qint64 size, int timeoutMs)
    {
        file = randomBytes(size, 5);
        writeFile(local.path() + "/cal.ics", file);
        session = makeFtpSession(server.port());
        session->Timeout = timeoutMs;
        session->SetLocalDirectoryPathName(local.path() + "/");
        session->AddFileName("cal.ics");
        session->StartPutFile();
    }
};


} // namespace

// The server takes nothing, past the lingering close's limit and the session's time-out: the session reports the
// time-out and the server sees its data connection reset, never the end of a file it would store cut short.
TEST(UploadLink, ASessionThatFailsMidUploadResetsItsDataConnection)
{
    const LingeringLimit limit(100);
    UploadScene scene;
    scene.server.storeStallMs = 3000;
    scene.start(16 * 1024 * 1024, 300);
    ASSERT_TRUE(waitForEnds(*scene.session, 1, 10000));
    EXPECT_EQ(recorderOf(*scene.session).errors, QStringList{kTimedOut});
    EXPECT_TRUE(waitUntil([&] { return scene.server.dataReset; }, 6000)) << "the server saw an orderly end";
    EXPECT_LT(scene.server.stored.size(), scene.file.size());
}

// The server takes the file slowly: once the whole file is in the system's send queue nothing else happens on the
// session for longer than its time-out, but the queue still shrinks, which is activity.
TEST(UploadLink, ASlowLinkIsNotAnIdleOne)
{
    UploadScene scene;
    scene.server.storeBytesPerTick = 16 * 1024; // every 10 ms
    scene.start(4 * 1024 * 1024, 300);
    ASSERT_TRUE(waitForEnds(*scene.session, 1, 30000));
    EXPECT_EQ(recorderOf(*scene.session).errors, QStringList{});
    EXPECT_EQ(recorderOf(*scene.session).successes, QStringList{"File Transfer Complete."});
    EXPECT_FALSE(scene.server.dataReset);
    EXPECT_TRUE(scene.server.stored == scene.file) << scene.server.stored.size() << " of " << scene.file.size();
}

// The file ends while its last part still waits in the client's own output, and the server takes nothing past the
// lingering close's limit, then all of it: the upload is either stored whole and reported so, or reported failed
// with the server's data connection reset; never reported complete with the file cut short.
TEST(UploadLink, AFileWhoseEndWaitsIsStoredWholeOrReportedFailed)
{
    const LingeringLimit limit(100);
    UploadScene scene;
    scene.server.storeStallMs = 500;
    scene.server.clientSendBuffer = 4096;
    scene.start(60 * 1024, 10000);
    ASSERT_TRUE(waitForEnds(*scene.session, 1, 15000));
    const RecordingStatus& rec = recorderOf(*scene.session);
    if (rec.successes.isEmpty()) {
        EXPECT_TRUE(waitUntil([&] { return scene.server.dataReset; }, 5000)) << rec.errors.join("|").toStdString();
    } else {
        EXPECT_EQ(rec.successes, QStringList{"File Transfer Complete."});
        EXPECT_TRUE(scene.server.stored == scene.file)
            << "reported complete with " << scene.server.stored.size() << " of " << scene.file.size() << " bytes";
    }
}
