// Servers that keep talking without moving the conversation on: every wait still ends, at the time-out or at the
// limit on the length of one multi-line reply; a transfer that keeps moving, however slowly, is not cut.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

const QString kTimedOut = "Error: The connection timed out. Ending session.";

enum class Job { Upload, Download };

struct JobEnd
{
    QString text; // the one end the receiver got, or "<no end>"
    std::shared_ptr<FTPSessionClass> session;
};

// Runs a full upload or download of cal.ics with a 1.5 s time-out; the wait for its end is bounded by `boundMs`.
JobEnd runJob(ScriptedFtpServer& server, Job job, const QString& folder, int boundMs = 12000)
{
    auto s = makeFtpSession(server.port());
    s->Timeout = 1500;
    s->SetLocalDirectoryPathName(folder + "/");
    s->AddFileName("cal.ics");
    if (job == Job::Upload)
        s->StartPutFile();
    else
        s->StartGetFile();
    JobEnd run{waitForEnds(*s, 1, boundMs) ? recorderOf(*s).lastEnd() : QStringLiteral("<no end>"), s};
    drainEvents(30);
    EXPECT_EQ(recorderOf(*s).ends(), run.text == "<no end>" ? 0 : 1) << "one end per run";
    return run;
}

QByteArray lines(const QByteArray& line, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += line;
    return out;
}

} // namespace

TEST(EndlessReplies, ServerThatKeepsTalkingWithoutAnsweringStillMeetsTheTimeout)
{
    struct Case
    {
        const char* name;
        Job job;
        std::function<void(ScriptedFtpServer&)> server;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"a greeting of endless 220- lines", Job::Upload,
         [](ScriptedFtpServer& srv) {
             srv.greeting = "220-Welcome\r\n";
             srv.repeated[""] = "220-Still welcoming you\r\n";
         },
         kTimedOut},
        {"endless 230- lines after PASS", Job::Upload,
         [](ScriptedFtpServer& srv) {
             srv.replies["PASS"] = "230-Hello\r\n";
             srv.repeated["PASS"] = "230-Here is some more news\r\n";
         },
         kTimedOut},
        {"150 again and again while no data moves", Job::Download,
         [](ScriptedFtpServer& srv) {
             srv.replies["RETR"] = "150 Opening data connection.\r\n";
             srv.repeated["RETR"] = "150 Opening data connection.\r\n";
         },
         kTimedOut},
        {"a fast flood of continuation lines", Job::Upload,
         [](ScriptedFtpServer& srv) {
             srv.greeting = "220-Welcome\r\n";
             srv.repeated[""] = lines("220-Flood\r\n", 50);
             srv.repeatMs = 5;
         },
         "Error: The server sent a reply of more than 1000 lines during (CONNECT): 220-Welcome"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer server;
        c.server(server);
        QTemporaryDir local;
        writeFile(local.filePath("cal.ics"), "calendar");
        const JobEnd run = runJob(server, c.job, local.path());
        EXPECT_EQ(run.text, c.expected);
        EXPECT_FALSE(server.commands.contains("QUIT")) << "nothing was done";
    }
}

// The limit counts the lines of one reply, the first and the closing line included; the next reply starts anew.
TEST(EndlessReplies, MultiLineReplyOfAThousandLinesIsTakenAndOneMoreIsRefused)
{
    for (const int length : {1000, 1001}) {
        SCOPED_TRACE(length);
        ScriptedFtpServer server;
        server.greeting = "220-Welcome\r\n" + lines("220-Line\r\n", length - 2) + "220 Ready\r\n";
        server.replies["PASS"] = "230-Hello\r\n" + lines(" more\r\n", 998) + "230 Logged in.\r\n";
        QTemporaryDir local;
        writeFile(local.filePath("cal.ics"), "calendar");
        const JobEnd run = runJob(server, Job::Upload, local.path());
        if (length == 1000) {
            EXPECT_EQ(run.text, "File Transfer Complete.");
            EXPECT_EQ(server.stored, "calendar");
        } else {
            EXPECT_EQ(run.text, "Error: The server sent a reply of more than 1000 lines during (CONNECT): 220-Welcome");
            EXPECT_TRUE(server.commands.isEmpty());
        }
    }
}

// A download whose bytes come one every 0.2 s takes twice the time-out in all, and it moves all the time.
TEST(EndlessReplies, TricklingDownloadIsNotCutByTheTimeout)
{
    ScriptedFtpServer server;
    server.retrData = "BEGIN:VCALENDAR";
    server.retrByteMs = 200;
    QTemporaryDir local;
    const JobEnd run = runJob(server, Job::Download, local.path(), 20000);
    EXPECT_EQ(run.text, "File Transfer Complete.");
    EXPECT_EQ(readFile(local.filePath("cal.ics")), "BEGIN:VCALENDAR");
}
