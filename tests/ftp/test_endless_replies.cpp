// Servers that keep talking without moving the conversation on: every wait still ends, at the time-out or at the
// limit on the length of one multi-line reply; a transfer that keeps moving, however slowly, is not cut.
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

const QString kTimedOut = "Error: The connection timed out. Ending session.";

enum class Job { Upload, Download, List };

struct JobEnd
{
    QString text; // the one end the receiver got, or "<no end>"
    std::shared_ptr<FTPSessionClass> session;
};

// Runs a full upload or download of cal.ics, or a listing, with a time-out of `timeoutMs` (1.5 s); the wait for its
// end is bounded by `boundMs`. A receiver that reads no transcript is told so by `transcript`.
JobEnd runJob(ScriptedFtpServer& server, Job job, const QString& folder, int boundMs = 12000, int timeoutMs = 1500,
              bool transcript = true)
{
    auto s = makeFtpSession(server.port());
    recorderOf(*s).transcript = transcript;
    s->Timeout = timeoutMs;
    s->SetLocalDirectoryPathName(folder + "/");
    s->AddFileName("cal.ics");
    if (job == Job::Upload)
        s->StartPutFile();
    else if (job == Job::Download)
        s->StartGetFile();
    else
        s->StartGetDirList();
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

// The text of the session's end when a step met more than 1,000 lines that answer no command, the last of them
// `line` (its line end aside).
QString strayLinesError(const QString& step, const QByteArray& line)
{
    const QByteArray text = line.endsWith("\r\n") ? line.chopped(2) : line;
    return "Error: The server sent more than 1000 lines that answer no command during (" + step +
           "): " + QString::fromLatin1(text.left(200));
}

const QString kLineTooLong = "Error: The server sent a reply line longer than 64 KiB.";

// Uploads cal.ics: a server at a limit of the session's is taken and the file stored; one past it ends the session
// with `refused` before any command was sent.
void expectUploadAtTheLimit(ScriptedFtpServer& server, bool atTheLimit, const QString& refused)
{
    QTemporaryDir local;
    writeFile(local.filePath("cal.ics"), "calendar");
    const JobEnd run = runJob(server, Job::Upload, local.path());
    if (atTheLimit) {
        EXPECT_EQ(run.text, "File Transfer Complete.");
        EXPECT_EQ(server.stored, "calendar");
    } else {
        EXPECT_EQ(run.text, refused);
        EXPECT_TRUE(server.commands.isEmpty());
    }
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
        expectUploadAtTheLimit(server, length == 1000,
                               "Error: The server sent a reply of more than 1000 lines during (CONNECT): 220-Welcome");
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

// Text that answers no command costs a bounded amount however it comes: lines outside any reply end the step after
// 1,000 of them, in every state, and a line longer than 64 KiB ends the session wherever it comes, one with no line
// end at all included. None of these floods would ever meet the 20 s time-out.
TEST(EndlessReplies, FloodOfTextThatAnswersNoCommandEndsTheSessionWithItsError)
{
    const QByteArray blankLed = " " + QByteArray(59999, 'x') + "\r\n";
    const QByteArray noCode = "hello from the server\r\n";
    const QByteArray endless(60000, 'y');
    struct Case
    {
        const char* name;
        Job job;
        const char* floodAfter; // the flood follows the greeting ("", none when `greeting` is false) or PASS's 230
        bool greeting;
        QByteArray flood;
        const char* silentOn; // the command the server then leaves unanswered ("" none)
        QString expected;
    };
    const std::vector<Case> cases = {
        {"long blank-led lines before the greeting", Job::Upload, "", false, blankLed, "",
         strayLinesError("CONNECT", blankLed)},
        {"long blank-led lines after the greeting, before log-on", Job::Upload, "", true, blankLed, "USER",
         strayLinesError("USER", blankLed)},
        {"long blank-led lines after log-on, a download waiting for PASV", Job::Download, "PASS", true, blankLed,
         "PASV", strayLinesError("PASV", blankLed)},
        {"short lines without a code after log-on", Job::Download, "PASS", true, noCode, "PASV",
         strayLinesError("PASV", noCode)},
        {"one endless line instead of the greeting", Job::Upload, "", false, endless, "", kLineTooLong},
        {"one endless line after log-on", Job::Upload, "PASS", true, endless, "", kLineTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer server;
        if (!c.greeting)
            server.greeting = "";
        const QString floodAfter = QString::fromLatin1(c.floodAfter);
        if (floodAfter == "PASS")
            server.replies["PASS"] = "230 Logged in.\r\n";
        server.flooded[floodAfter] = c.flood;
        if (*c.silentOn)
            server.replies[QString::fromLatin1(c.silentOn)] = "";
        QTemporaryDir local;
        writeFile(local.filePath("cal.ics"), "calendar");
        const JobEnd run = runJob(server, c.job, local.path(), 30000, 20000, false);
        EXPECT_EQ(run.text, c.expected);
        EXPECT_EQ(server.commands.contains("PASS secret"), floodAfter == "PASS")
            << server.commands.join(" | ").toStdString();
        EXPECT_FALSE(server.commands.contains("QUIT")) << "nothing was done";
    }
}

// The count of lines that answer no command is per step: 1,000 of them before each reply are taken, one more is not.
TEST(EndlessReplies, ThousandLinesThatAnswerNoCommandAreTakenPerStepAndOneMoreIsRefused)
{
    for (const int count : {1000, 1001}) {
        SCOPED_TRACE(count);
        ScriptedFtpServer server;
        server.greeting = lines(" notice\r\n", count) + "220 Ready\r\n";
        server.replies["USER"] = lines(" more\r\n", 1000) + "331 Password required.\r\n";
        expectUploadAtTheLimit(server, count == 1000, strayLinesError("CONNECT", " notice"));
    }
}

// After the final reply of a download or listing, a server that holds the data connection open and answers NOOP at
// once gets one NOOP a second while the session waits for the close, up to the time-out.
TEST(EndlessReplies, WaitForTheDataConnectionsCloseSendsAtMostOneNoopASecond)
{
    for (const Job job : {Job::Download, Job::List}) {
        SCOPED_TRACE(job == Job::Download ? "download" : "listing");
        ScriptedFtpServer server;
        server.retrData = "BEGIN:VCALENDAR";
        server.listing = "-rw-r--r-- 1 u g 15 Jan 01 2020 cal.ics\r\n";
        server.trickleMs = 600000; // the data connection stays open, and silent
        QTemporaryDir local;
        const JobEnd run = runJob(server, job, local.path(), 12000, 2500);
        EXPECT_EQ(run.text, kTimedOut);
        EXPECT_LE(server.commands.count("NOOP"), 4) << "within 2.5 s";
        EXPECT_GE(server.commands.count("NOOP"), 1);
    }
}

// The data connection's close ends that wait at once, between two NOOPs.
TEST(EndlessReplies, DataConnectionsCloseEndsTheWaitAtOnce)
{
    ScriptedFtpServer server;
    server.retrData = "BEGIN:VCALENDAR";
    server.retrHoldMs = 100; // after the first NOOP's answer, long before the next NOOP is due
    QTemporaryDir local;
    auto s = makeFtpSession(server.port());
    s->SetLocalDirectoryPathName(local.path() + "/");
    s->AddFileName("cal.ics");
    qint64 endedAt = -1;
    recorderOf(*s).onSuccess = [&](const QString&) { endedAt = QDateTime::currentMSecsSinceEpoch(); };
    s->StartGetFile();
    ASSERT_TRUE(waitForEnds(*s, 1, 10000));
    EXPECT_EQ(recorderOf(*s).lastEnd(), "File Transfer Complete.");
    EXPECT_EQ(readFile(local.filePath("cal.ics")), "BEGIN:VCALENDAR");
    // Waiting for the next NOOP's turn would have sent a second NOOP, a second after the first.
    EXPECT_EQ(server.commands.count("NOOP"), 1);
    ASSERT_GE(server.retrClosedAtMs, 0);
    EXPECT_GE(endedAt, server.retrClosedAtMs);
}
