// Replies while a transfer ends. After the final reply of a download or a listing the session waits for the data
// connection's close and sends a NOOP at most once a second meanwhile. A reply that answers none of those NOOPs
// counts as a line that answers no command and costs a bounded amount (the wait keeps one timer, whatever comes);
// the close decides the transfer at once, also while a NOOP is unanswered, and the session's next command goes only
// after that NOOP's answer, which it awaits for its time-out.
#include "ftp/ftp_command_socket.h"
#include "ftp/ftp_session.h"
#include "support/ftp_helpers.h"
#include "support/scripted_ftp_server.h"
#include "support/wait.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

enum class Job { Download, List };
enum class Form { Full, Open };

const QByteArray kCalendar = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
const QByteArray kListing = "-rw-r--r-- 1 web web 32 Jan 15 10:31 cal.ics\r\n";
const QString kTimedOut = "Error: The connection timed out. Ending session.";
const QString kLateAnswer = "200 NOOP answered late.";

QString completion(Job job)
{
    return job == Job::Download ? "File Transfer Complete." : "The file list has been transferred.";
}

std::string caseName(Job job, Form form)
{
    return std::string(job == Job::Download ? "download" : "listing") + (form == Form::Full ? ", full" : ", open");
}

// A server whose data connection closes 1.5 s after its "226", while the NOOP the session sends on that reply is
// answered `kLateAnswer` 3 s after it came, or never when `answerMs` is -1.
void closeBeforeTheNoopsAnswer(ScriptedFtpServer& server, int answerMs)
{
    server.retrData = kCalendar;
    server.listing = kListing;
    server.retrHoldMs = 1500;
    server.replies["NOOP"] = answerMs < 0 ? QByteArray() : (kLateAnswer + "\r\n").toLatin1();
    if (answerMs >= 0)
        server.replyDelayMs["NOOP"] = answerMs;
}

// Starts the job on cal.ics: a full session, or an open one that logs on, runs the job and then asks for the working
// folder (each command started from the report of the one before).
void start(FTPSessionClass& s, Job job, Form form)
{
    s.AddFileName("cal.ics");
    if (form == Form::Full) {
        job == Job::Download ? s.StartGetFile() : s.StartGetDirList();
        return;
    }
    FTPSessionClass* raw = &s;
    chainCommands(s, {[raw, job] { job == Job::Download ? raw->GetSingleFile() : raw->GetDirList(); },
                      [raw] { raw->GetWorkingDir(); }});
    s.Logon();
}

// The session has decided the transfer: an open session has reported it, a full one has gone on to its QUIT.
bool decided(FTPSessionClass& s, Form form)
{
    const RecordingStatus& rec = recorderOf(s);
    return form == Form::Open ? rec.successes.size() >= 2 : rec.responses.contains("QUIT");
}

} // namespace

// After "226" the server holds the data connection open and sends "200 x" as fast as the session reads: the first
// line answers the wait's NOOP, and the 1,001st that answers none ends the session with the limit's own text, long
// before the time-out. However many lines came, the wait never held more than its one timer.
TEST(TransferEndReplies, FloodOfUnaskedRepliesEndsAtTheLimitWithOneWaitTimer)
{
    for (const Job job : {Job::Download, Job::List}) {
        SCOPED_TRACE(caseName(job, Form::Full));
        ScriptedFtpServer server;
        server.retrData = kCalendar;
        server.listing = kListing;
        server.trickleMs = 600000; // the data connection stays open, and silent
        server.flooded[job == Job::Download ? "RETR" : "LIST"] = "200 x\r\n";
        QTemporaryDir local;
        auto s = makeFtpSession(server.port());
        s->SetTimeoutSeconds(20);
        s->SetLocalDirectoryPathName(local.path() + "/");
        int floodLines = 0;
        qsizetype mostTimers = 0;
        FTPSessionClass* raw = s.get();
        recorderOf(*s).onResponse = [&](const QString& text) {
            if (text == "200 x")
                ++floodLines;
            if (raw->CommandSocket)
                mostTimers = qMax(mostTimers, raw->CommandSocket->findChildren<QTimer*>().size());
        };
        start(*s, job, Form::Full);
        EXPECT_TRUE(waitForEnds(*s, 1, 15000)) << "the flood went on to the time-out";
        EXPECT_EQ(recorderOf(*s).lastEnd(),
                  "Error: The server sent more than 1000 lines that answer no command during (" +
                      QString(job == Job::Download ? "FILEEND" : "LISTEND") + "): 200 x");
        EXPECT_LE(floodLines, 1002) << "one answer to the NOOP, then 1,001 lines that answer none";
        EXPECT_LE(mostTimers, 1);
        EXPECT_FALSE(QFile::exists(local.filePath("cal.ics"))) << "the data connection never closed";
    }
}

// The data connection closes 1.5 s after "226" while the wait's NOOP is unanswered: the transfer is decided then, and
// the next command (QUIT, or the open session's PWD) goes only once the NOOP's answer came, 3 s after the NOOP.
TEST(TransferEndReplies, CloseDuringAnUnansweredNoopDecidesAtOnceAndTheNextCommandAwaitsTheAnswer)
{
    for (const Job job : {Job::Download, Job::List}) {
        for (const Form form : {Form::Full, Form::Open}) {
            SCOPED_TRACE(caseName(job, form));
            ScriptedFtpServer server;
            closeBeforeTheNoopsAnswer(server, 3000);
            QTemporaryDir local;
            auto s = makeFtpSession(server.port());
            s->SetTimeoutSeconds(5);
            s->SetLocalDirectoryPathName(local.path() + "/");
            start(*s, job, form);
            const auto answered = [&] { return server.exchange.contains("< " + kLateAnswer); };
            ASSERT_TRUE(waitUntil([&] { return decided(*s, form) || answered(); }, 10000));
            EXPECT_TRUE(decided(*s, form)) << "the close decided the transfer";
            EXPECT_FALSE(answered()) << "before the NOOP's answer";
            EXPECT_GE(server.retrClosedAtMs, 0);
            if (job == Job::Download) {
                EXPECT_EQ(readFile(local.filePath("cal.ics")), kCalendar) << "in place at once";
            }

            ASSERT_TRUE(waitForEnds(*s, form == Form::Full ? 1 : 3, 15000));
            const RecordingStatus& rec = recorderOf(*s);
            EXPECT_EQ(rec.errors, QStringList());
            const QStringList ends = form == Form::Full ? QStringList{completion(job)}
                                                        : QStringList{"Logon Complete.", completion(job),
                                                                      "The working directory has been transferred."};
            EXPECT_EQ(rec.successes, ends);
            const QString next = form == Form::Full ? "> QUIT" : "> PWD";
            const qsizetype answerAt = server.exchange.indexOf("< " + kLateAnswer);
            ASSERT_GE(answerAt, 0);
            EXPECT_GT(server.exchange.lastIndexOf(next), answerAt) << server.exchange.join(" | ").toStdString();
            EXPECT_EQ(server.commands.count("NOOP"), 1) << "nothing more to wait for after the close";
            if (job == Job::List) {
                EXPECT_EQ(s->DirectoryFileList, QString::fromLatin1(kListing));
            }
        }
    }
}

// The NOOP is never answered: the transfer stands. A full session ends as an unanswered QUIT does, with its
// completion at the time-out and no QUIT sent; an open session's next command fails with the time-out text.
TEST(TransferEndReplies, NoopNeverAnsweredKeepsTheTransferAndEndsWhatFollowsAtTheTimeout)
{
    for (const Job job : {Job::Download, Job::List}) {
        for (const Form form : {Form::Full, Form::Open}) {
            SCOPED_TRACE(caseName(job, form));
            ScriptedFtpServer server;
            closeBeforeTheNoopsAnswer(server, -1);
            QTemporaryDir local;
            auto s = makeFtpSession(server.port());
            s->SetTimeoutSeconds(3);
            s->SetLocalDirectoryPathName(local.path() + "/");
            start(*s, job, form);
            ASSERT_TRUE(waitForEnds(*s, form == Form::Full ? 1 : 3, 15000));
            const RecordingStatus& rec = recorderOf(*s);
            if (form == Form::Full) {
                EXPECT_EQ(rec.successes, QStringList{completion(job)});
                EXPECT_EQ(rec.errors, QStringList());
                EXPECT_FALSE(server.commands.contains("QUIT"));
            } else {
                EXPECT_EQ(rec.successes, (QStringList{"Logon Complete.", completion(job)}));
                EXPECT_EQ(rec.errors, QStringList{kTimedOut});
                EXPECT_EQ(server.commands.count("PWD"), job == Job::List ? 1 : 0) << "the listing's own PWD alone";
            }
            if (job == Job::Download) {
                EXPECT_EQ(readFile(local.filePath("cal.ics")), kCalendar);
            } else {
                EXPECT_EQ(s->DirectoryFileList, QString::fromLatin1(kListing));
            }
        }
    }
}
