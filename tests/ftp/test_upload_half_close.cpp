// A server that ends its own output on an upload's data connection (a half-close) as soon as it is up, then reads
// the whole file and answers 226: the end of what the server sends there is not the end of the upload, which goes
// on writing and ends by the server's reply, or by a reset, as before. In passive and in active mode, against the
// scripted server.
#include "ftp/ftp_data_socket.h"
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class UploadHalfClose : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening()) << server.errorText().toStdString();
        ASSERT_TRUE(local.isValid());
        server.halfCloseData = true;
    }

    std::shared_ptr<FTPSessionClass> upload(const QByteArray& content)
    {
        writeFile(local.filePath("cal.ics"), content);
        auto s = makeFtpSession(server.port());
        s->PassiveMode = GetParam();
        s->SendBufferSize = 65536;
        s->SetLocalDirectoryPathName(local.path() + "/");
        s->AddFileName("cal.ics");
        s->StartPutFile();
        return s;
    }

    ScriptedFtpServer server;
    QTemporaryDir local;
};

// The upload's data connection, once the session has read the server's end of output on it.
FTPDataSocket* halfClosedDataConnection(FTPSessionClass& s)
{
    return s.DataSocket && s.DataSocket->PeerOutputEnded() ? s.DataSocket : nullptr;
}

} // namespace

TEST_P(UploadHalfClose, FiveMebibytesArriveWholeAndTheUploadSucceeds)
{
    const QByteArray content = randomBytes(5 * 1024 * 1024, 48);
    bool endSeenMidway = false;
    auto s = upload(content);
    // The server's end of output reaches the session while the file is still going.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (const FTPDataSocket* data = halfClosedDataConnection(*s))
                endSeenMidway = endSeenMidway || !data->UploadSent();
            return recorderOf(*s).ends() > 0;
        },
        30000));
    drainEvents(30);
    const RecordingStatus& rec = recorderOf(*s);
    EXPECT_EQ(rec.ends(), 1);
    EXPECT_EQ(rec.lastEnd(), "File Transfer Complete.");
    EXPECT_TRUE(endSeenMidway) << "the server's end of output was never read before the file had gone";
    EXPECT_EQ(server.stored.size(), content.size());
    EXPECT_TRUE(server.stored == content);
    EXPECT_TRUE(server.commands.contains("QUIT"));
}

// A reset that comes after the half-close, while the file is still waiting to go, fails the upload at once with the
// lost connection's code; the server, which reset the connection, never answers its STOR.
TEST_P(UploadHalfClose, AResetAfterTheHalfCloseStillFailsTheUpload)
{
    server.storeStallMs = 60000; // reads nothing: the file waits in the session's output
    const QByteArray content = randomBytes(32 * 1024 * 1024, 49);
    auto s = upload(content);
    ASSERT_TRUE(waitUntil(
        [&] {
            const FTPDataSocket* data = halfClosedDataConnection(*s);
            return data && data->BytesLeftToSend() > 0;
        },
        20000))
        << "the upload never waited for room after the server's end of output";
    server.resetData();
    ASSERT_TRUE(waitForEnds(*s, 1, 10000));
    drainEvents(30);
    const RecordingStatus& rec = recorderOf(*s);
    EXPECT_EQ(rec.ends(), 1);
    EXPECT_EQ(rec.lastEnd(), "Error while sending the file: 102");
    EXPECT_LT(server.stored.size(), content.size());
}

INSTANTIATE_TEST_SUITE_P(Modes, UploadHalfClose, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });
