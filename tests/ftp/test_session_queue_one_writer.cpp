// One upload of a remote file at a time through a SessionQueue: an upload that writes the same remote file as one
// handed over before it (the same server without regard to letter case, port, user, server folder once normalised,
// and file name) starts only once that one has ended, against a real pyftpdlib server that takes each upload slowly;
// uploads of other files go on beside it.
#include "tests/ftp/queued_uploads.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct WriterCase
{
    const char* name;
    QString firstAddress, firstFolder, firstName;
    QString laterAddress, laterFolder, laterName;
    bool sameFile;
};

void PrintTo(const WriterCase& c, std::ostream* os)
{
    *os << c.name;
}

class OneWriterPerRemoteFile : public ::testing::TestWithParam<WriterCase>
{
};

// The place of the `n`-th line (from 1) that starts with `start`, or -1.
int nthLine(const QStringList& lines, const QString& start, int n)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start) && --n == 0)
            return i;
    return -1;
}

} // namespace

// Fault: two uploads of one remote file ran at once, and the server could keep a mix of the two.
TEST_P(OneWriterPerRemoteFile, ALaterUploadOfTheSameFileStartsOnlyOnceTheFirstHasEnded)
{
    const WriterCase& c = GetParam();
    constexpr int kRate = 50000; // the first upload takes the server about two seconds
    FtpTestServer::Options options;
    options.uploadBytesPerSecond = kRate;
    FtpTestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    QDir().mkpath(server.root() + QStringLiteral("/pub"));

    QueuedUploads run(server);
    const QByteArray firstBytes = randomBytes(kRate * 4, 1);
    const QByteArray laterBytes = randomBytes(3000, 2);
    auto first = run.add({server.user(), server.password(), c.firstFolder, c.firstAddress}, c.firstName, firstBytes);
    auto later = run.add({server.user(), server.password(), c.laterFolder, c.laterAddress}, c.laterName, laterBytes);
    bool laterStartedBeforeFirstEnded = false;
    bool laterEndedBeforeFirst = false;
    recorderOf(*first).onSuccess = [&](const QString&) { laterStartedBeforeFirstEnded = later->CurrentRun() > 0; };
    recorderOf(*later).onSuccess = [&](const QString&) { laterEndedBeforeFirst = recorderOf(*first).ends() == 0; };
    run.startAll();
    EXPECT_GT(first->CurrentRun(), 0u);
    ASSERT_TRUE(run.finish());

    EXPECT_EQ(recorderOf(*first).successes, QStringList{QStringLiteral("File Transfer Complete.")});
    EXPECT_EQ(recorderOf(*later).successes, QStringList{QStringLiteral("File Transfer Complete.")});
    const QStringList transcript = server.transcript();
    if (c.sameFile) {
        EXPECT_FALSE(laterStartedBeforeFirstEnded);
        // The server saw the later session log on only after the first one's QUIT, and holds the later file whole.
        EXPECT_GT(nthLine(transcript, QStringLiteral("USER"), 2), nthLine(transcript, QStringLiteral("QUIT"), 1))
            << transcript.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(readFile(server.root() + QStringLiteral("/pub/") + c.firstName), laterBytes);
    } else {
        // The later upload is not held back: it ends while the first is still being taken.
        EXPECT_TRUE(laterEndedBeforeFirst);
        EXPECT_EQ(readFile(server.root() + QStringLiteral("/pub/") + c.firstName), firstBytes);
        EXPECT_EQ(readFile(server.root() + QStringLiteral("/pub/") + c.laterName), laterBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, OneWriterPerRemoteFile,
                         ::testing::Values(WriterCase{"HostLetterCase", "localhost", "/pub", "cal.ics", "LocalHost",
                                                      "/pub", "cal.ics", true},
                                           WriterCase{"FolderSpelling", "127.0.0.1", "/pub/", "cal.ics", "127.0.0.1",
                                                      "//pub", "cal.ics", true},
                                           WriterCase{"AnotherFileName", "127.0.0.1", "/pub", "cal.ics", "127.0.0.1",
                                                      "/pub", "Cal.ics", false}),
                         [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });
