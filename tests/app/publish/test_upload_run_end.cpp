// What the message line says at the end of "Upload All": "Transfer complete" only when every result of the run
// succeeded; otherwise the reason of the failure that answered last, also when a success answers after it. Each case
// has two configurations: "First" answers during the run or at once (a copy into a local folder, an upload copy that
// cannot be made, or an FTP upload); "Last" is an FTP upload whose server holds its reply to STOR until "First" has
// answered, so that it answers last. The servers run on port 21 of loopback addresses of their own; the window is
// driven through its button.
#include "tests/app/publish/publish_fixture.h"

#include "support/scripted_ftp_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace publishtest;

namespace {

// How configuration "First" publishes calendar 1, and how that ends.
enum class First {
    LocalCopied,        // into an existing local folder
    LocalFolderMissing, // into a local folder that does not exist: the copy fails
    FtpStored,          // by FTP, stored
    FtpRefused,         // by FTP, STOR answered "553"
    CopyFailed,         // by FTP, but the calendar's file is gone: its upload copy fails, nothing is sent
};

const QByteArray kFirstRefusal = "553 First cannot create the file.\r\n";
const QByteArray kLastRefusal = "553 Last cannot create the file.\r\n";
const QByteArray kStored = "226 Transfer complete.\r\n";

// Configuration c publishes by FTP, in passive mode, to the scripted server at `address`.
void publishByFtpTo(orrimo::Window1& w, int c, const QString& address)
{
    w.server[c] = address;
    w.login[c] = QStringLiteral("user");
    w.password[c] = QStringLiteral("pass");
    w.passive[c] = true;
    w.protocole[c] = 0;
    w.Timeout[c] = 10;
}

bool succeeds(First first)
{
    return first == First::LocalCopied || first == First::FtpStored;
}

bool byFtp(First first)
{
    return first == First::FtpStored || first == First::FtpRefused || first == First::CopyFailed;
}

bool reachesItsServer(First first)
{
    return first == First::FtpStored || first == First::FtpRefused;
}

// The result marks of a configuration that publishes `row` of two calendar rows.
QString marks(int row, bool ok)
{
    QString m(2, QLatin1Char(' '));
    m[row - 1] = ok ? QLatin1Char('T') : QLatin1Char('F');
    return m;
}

} // namespace

// Fault: the run kept the reason of a failed Local-mode copy (or of an upload copy) only when the run itself counted
// the last result, and an FTP success that answered last wrote "Transfer complete" over any failure before it, so
// the line told the user all went well while a calendar had failed and stayed due.
TEST(UploadRunEnd, TheLineSaysTransferCompleteOnlyWhenNothingFailed)
{
    const struct
    {
        const char* name;
        First first;
        bool sameCalendar; // "Last" publishes calendar 1 too, else calendar 2
        QByteArray lastReply;
        const char* endsOn; // "first" or "last": that failure's reason; else this text
    } cases[] = {
        {"a failed Local copy, then an FTP success of the same calendar", First::LocalFolderMissing, true, kStored,
         "first"},
        {"an FTP refusal, then another calendar's FTP success", First::FtpRefused, false, kStored, "first"},
        {"a failed upload copy, then another calendar's FTP success", First::CopyFailed, false, kStored, "first"},
        {"a Local copy, then an FTP success of the same calendar", First::LocalCopied, true, kStored,
         "Transfer complete"},
        {"an FTP success, then another calendar's FTP success", First::FtpStored, false, kStored, "Transfer complete"},
        {"a failed Local copy, then an FTP refusal of the same calendar", First::LocalFolderMissing, true, kLastRefusal,
         "last"},
        {"an FTP success, then another calendar's FTP refusal", First::FtpStored, false, kLastRefusal, "last"},
    };
    int caseNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++caseNumber;
        testsupport::TempHome home;
        QTemporaryDir site;
        const QString firstAddress = QStringLiteral("127.0.54.%1").arg(2 * caseNumber - 1);
        const QString lastAddress = QStringLiteral("127.0.54.%1").arg(2 * caseNumber);
        std::optional<testsupport::ScriptedFtpServer> firstServer;
        if (reachesItsServer(c.first)) {
            firstServer.emplace(QHostAddress(firstAddress), 21);
            ASSERT_TRUE(firstServer->isListening()) << firstServer->errorText().toStdString();
            if (c.first == First::FtpRefused)
                firstServer->replies.insert(QStringLiteral("STOR"), kFirstRefusal);
        }
        testsupport::ScriptedFtpServer lastServer{QHostAddress(lastAddress), 21};
        ASSERT_TRUE(lastServer.isListening()) << lastServer.errorText().toStdString();
        lastServer.holdStoreReply = true;

        PublishWindow w({QStringLiteral("First"), QStringLiteral("Last")});
        w.addCalendar(QStringLiteral("one"));
        w.addCalendar(QStringLiteral("two"));
        w.enterUploadTab(); // stores the Configs tab first: configure afterwards
        const QString missing = site.path() + QStringLiteral("/no such folder/");
        if (byFtp(c.first)) {
            publishByFtpTo(*w, 0, firstAddress);
        } else {
            w->protocole[0] = 1;
            w->path[0] = c.first == First::LocalCopied ? site.path() + QLatin1Char('/') : missing;
        }
        publishByFtpTo(*w, 1, lastAddress);
        const int lastRow = c.sameCalendar ? 1 : 2;
        w->ToBePublish = {QStringLiteral("T"), c.sameCalendar ? QStringLiteral("T") : QStringLiteral("FT")};
        w->showpublish();
        const QString calendarOne = QDir::homePath() + QStringLiteral("/cals/one file.ics");
        if (c.first == First::CopyFailed) {
            ASSERT_TRUE(QFile::remove(calendarOne));
        }

        w.uploadButton()->click();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return w->failedorok.at(0).startsWith(QLatin1Char(succeeds(c.first) ? 'T' : 'F')); }, 10000))
            << "First has not answered";
        ASSERT_TRUE(testsupport::waitUntil([&] { return lastServer.storeReplyHeld(); }, 10000));
        ASSERT_FALSE(w.uploadButton()->isEnabled());
        const QString firstLine = w.messageLine();
        if (c.first == First::LocalFolderMissing) {
            EXPECT_EQ(firstLine, QStringLiteral("The folder does not exist: ") + missing);
        } else if (c.first == First::FtpRefused) {
            EXPECT_TRUE(firstLine.startsWith(QStringLiteral("Error: 553 First"))) << firstLine.toStdString();
        } else if (c.first == First::CopyFailed) {
            EXPECT_EQ(firstLine, QStringLiteral("The calendar file does not exist: ") + calendarOne);
        }

        lastServer.releaseStoreReply(c.lastReply);
        ASSERT_TRUE(testsupport::waitUntil([&] { return w.uploadButton()->isEnabled(); }, 10000));
        const QString endsOn = QString::fromLatin1(c.endsOn);
        if (endsOn == QLatin1String("first")) {
            EXPECT_EQ(w.messageLine(), firstLine);
        } else if (endsOn == QLatin1String("last")) {
            EXPECT_TRUE(w.messageLine().startsWith(QStringLiteral("Error: 553 Last"))) << w.messageLine().toStdString();
        } else {
            EXPECT_EQ(w.messageLine(), endsOn);
        }

        // Marks and dates are those of the results, whatever the line says: a calendar that failed anywhere is due
        // again (its date 0), one that succeeded everywhere has its date.
        const bool lastOk = c.lastReply == kStored;
        EXPECT_EQ(w->failedorok, (QStringList{marks(1, succeeds(c.first)), marks(lastRow, lastOk)}));
        EXPECT_EQ(orrimo::Globals::failed, int(!succeeds(c.first)) + int(!lastOk));
        EXPECT_EQ(w->moddate.at(1) == 0.0, !succeeds(c.first) || (c.sameCalendar && !lastOk));
        if (!c.sameCalendar) {
            EXPECT_EQ(w->moddate.at(2) == 0.0, !lastOk);
        }
        EXPECT_FALSE(w->control<QWidget>(QStringLiteral("PW_UploadAll"))->isVisible());
    }
}
