// Step dispatch without a server: what NextFTPStep sends and reports, and the local NOOP reply.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"

#include <gtest/gtest.h>

using namespace testsupport;

// Drives a session that has no connection and reads from its recorder what it reports. NextFTPStep
// stores the step and reports command and status, with password commands cut down to PASS; a plain
// NOOP is answered locally, which runs the machine within the same call. ParseCommandBuffer takes
// complete lines from Buffer, one per call, and decodes them in the server encoding.
TEST(NextFTPStep, ReportsCommandsWithThePasswordMasked)
{
    struct Case
    {
        const char* command;
        const char* reported;
    };
    const Case cases[] = {
        {"PASS hunter2", "PASS"}, {"site password x", "PASS"}, {"FORCENOOP", "FORCENOOP"}, {"", ""},
        {"CWD /www", "CWD /www"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto s = FTPSessionClass::Create("d", recordingFactory());
        s->NextFTPStep("STEP", c.command, "status text");
        RecordingStatus& rec = recorderOf(*s);
        EXPECT_EQ(rec.responses, QStringList{c.reported});
        EXPECT_EQ(rec.statuses, QStringList{"status text"});
        EXPECT_EQ(s->CurrentFTPStep, "STEP");
    }
}

// The server line waiting in Buffer must be neither taken for the reply to NOOP nor lost.
TEST(NextFTPStep, LocalNoopRunsTheMachineAtOnceAndKeepsReceivedText)
{
    auto s = FTPSessionClass::Create("d", recordingFactory());
    s->FTPSessionType = "ChangeDir";
    s->SetServerDirectoryPathName("/www");
    s->Buffer = "250 later line\r\n";
    s->NextFTPStep("START", "NOOP", "not reported");
    RecordingStatus& rec = recorderOf(*s);
    // The machine saw the local reply at START and sent its CWD, all inside the call.
    EXPECT_EQ(rec.responses, (QStringList{"200 NOOP command successful.", "CWD /www"}));
    EXPECT_EQ(rec.statuses, QStringList{"Change directory to: /www"});
    EXPECT_EQ(s->CurrentFTPStep, "CWD");
    EXPECT_EQ(s->Buffer, QByteArray("250 later line\r\n")) << "text already received is kept";
}

// Three calls meet two complete lines: the third finds no line end after "230 partial" and leaves
// it in Buffer until more bytes arrive.
TEST(ParseCommandBuffer, TakesOneLineAndDropsLinesOfUnknownSessionTypes)
{
    auto s = FTPSessionClass::Create("d", recordingFactory());
    s->FTPSessionType = "NoSuchType";
    s->Buffer = "230-Welcome\r\n 230 indented\r\n230 partial";
    s->ParseCommandBuffer();
    s->ParseCommandBuffer();
    s->ParseCommandBuffer();
    EXPECT_EQ(recorderOf(*s).responses, (QStringList{"230-Welcome", " 230 indented"}));
    EXPECT_EQ(s->Buffer, QByteArray("230 partial"));
    EXPECT_EQ(recorderOf(*s).ends(), 0);
}

TEST(ParseCommandBuffer, RepliesAreReadInTheServerEncoding)
{
    auto s = FTPSessionClass::Create("d", recordingFactory());
    s->SetServerEncoding(platform::TextEncoding::MacRoman());
    // Byte 8E is an e with an acute accent in MacRoman; the expected text spells the same letter
    // in UTF-8 as C3 A9.
    s->Buffer = QByteArray("257 \"/Caf\x8E\" created.\r\n");
    s->ParseCommandBuffer();
    EXPECT_EQ(recorderOf(*s).responses, QStringList{QString::fromUtf8("257 \"/Caf\xC3\xA9\" created.")});
}
