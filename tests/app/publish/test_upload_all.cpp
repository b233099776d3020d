// "Upload All" end to end: real FTP servers on port 21 of loopback addresses of their own (so tests can run side
// by side), a real SMTP server, a local folder, and the window driven through its controls.
#include "tests/app/publish/publish_fixture.h"

#include "app/publish/upload_run.h"
#include "common/folder_from_path.h"
#include "common/stored_dates.h"
#include "platform/files/file_times.h"
#include "support/file_time.h"
#include "support/full_file_system.h"
#include "support/scripted_ftp_server.h"
#include "support/smtp_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace publishtest;
using testsupport::FtpServerOnPort21;
using testsupport::FtpTestServer;

namespace {

void useSmtp(orrimo::Window1& w, const testsupport::SmtpServer& smtp)
{
    using namespace orrimo;
    Globals::nbconfigSMTP = 1;
    Globals::ResizeSmtpRules(1);
    Globals::serverSMTP[1] = QStringLiteral("127.0.0.1");
    Globals::portSMTP[1] = smtp.port();
    Globals::loginSMTP[1] = QStringLiteral("mailer");
    Globals::PasswordSMTP[1] = QStringLiteral("mailpass");
    w.control<QLineEdit>(QStringLiteral("EmailFrom"))->setText(QStringLiteral("publisher@example.org"));
}

// Configuration 0 publishes calendar 1 by FTP, in passive mode, to the scripted server at `address` (its user and
// password).
void publishOneCalendarTo(orrimo::Window1& w, const QString& address)
{
    w.server[0] = address;
    w.login[0] = QStringLiteral("user");
    w.password[0] = QStringLiteral("pass");
    w.passive[0] = true;
    w.protocole[0] = 0;
    w.Timeout[0] = 10;
    w.ToBePublish[0] = QStringLiteral("T");
    w.showpublish();
}

// The upload date the preferences file holds for calendar 1.
QString storedDate()
{
    plist file{platform::FolderItem(startuptest::prefsPath())};
    return file.root->child(QStringLiteral("CalendarDate"))->GetString(QStringLiteral("1"));
}

// A run of `count` calendars for two configurations, to the server's folders a and b: every calendar arrives whole in
// both, every row is marked, every count is a success and the run ends with "Transfer complete".
void expectEveryCalendarInBothFolders(PublishWindow& w, const FtpTestServer& ftp, int count)
{
    ASSERT_TRUE(w.uploadAll(60000));
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ(orrimo::Globals::nbpublishcal, 2 * count);
    EXPECT_EQ(orrimo::Globals::OK, 2 * count);
    EXPECT_EQ(w->failedorok, (QStringList{QString(count, QLatin1Char('T')), QString(count, QLatin1Char('T'))}));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(startuptest::readBytes(ftp.root() + QStringLiteral("/a/cal%1.ics").arg(i)), kCalendarCopy);
        EXPECT_EQ(startuptest::readBytes(ftp.root() + QStringLiteral("/b/cal%1.ics").arg(i)), kCalendarCopy);
        EXPECT_TRUE(w.statusShows(i + 1, orrimo::Globals::OKpict));
    }
}

} // namespace

// A by FTP in passive mode to "/pub/" with mail to two recipients, B by FTP in active mode, C into a local folder.
TEST(UploadAll, ThreeConfigurationsThenNothingChanged)
{
    testsupport::TempHome home;
    auto ftpA = FtpServerOnPort21(QStringLiteral("127.0.8.1"));
    auto ftpB = FtpServerOnPort21(QStringLiteral("127.0.8.2"));
    ASSERT_TRUE(ftpA->isRunning() && ftpB->isRunning());
    QDir().mkpath(ftpA->root() + QStringLiteral("/pub"));
    testsupport::SmtpServer smtp;
    testsupport::SmtpServerOptions smtpOptions;
    smtpOptions.user = QStringLiteral("mailer");
    smtpOptions.password = QStringLiteral("mailpass");
    ASSERT_TRUE(smtp.start(smtpOptions)) << smtp.error().toStdString();
    QTemporaryDir localFolder;

    PublishWindow w({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    for (const char* name : {"one", "two", "three", "four"})
        w.addCalendar(QString::fromLatin1(name));
    useSmtp(*w, smtp);
    w.enterUploadTab(); // fills the SMTP fields from the rule
    EXPECT_EQ(startuptest::fieldText(*w, "EmailPort"), QString::number(smtp.port()));

    configureFtp(*w, 0, *ftpA, QStringLiteral("/pub/"), true);
    configureFtp(*w, 1, *ftpB, QString(), false);
    w->protocole[2] = 1;
    w->path[2] = localFolder.path() + QLatin1Char('/');
    w->ToBePublish = {QStringLiteral("TT"), QStringLiteral("FFT"), QStringLiteral("FFFT")};
    w->EmailAdress = {QStringLiteral("one@example.org, two@example.org"), QStringLiteral("b@example.org"),
                      QStringLiteral("c@example.org")};
    w->EmailChanged = {true, false, false};
    w->httpaddress[0] = QStringLiteral("http://example.org/cal/");
    w->subject_email[0] = QStringLiteral("%configname% updated");
    w->message_email[0] = QStringLiteral("%configname%%return%%configURL%");
    w->showpublish();

    ASSERT_TRUE(w.uploadAll());
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_FALSE(w->control<QWidget>(QStringLiteral("PW_UploadAll"))->isVisible());

    const QString copies[] = {
        ftpA->root() + QStringLiteral("/pub/one.ics"), ftpA->root() + QStringLiteral("/pub/two.ics"),
        ftpB->root() + QStringLiteral("/three.ics"), localFolder.path() + QStringLiteral("/four.ics")};
    for (const QString& path : copies) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(startuptest::readBytes(path), kCalendarCopy);
    }
    EXPECT_EQ(w->failedorok, (QStringList{QStringLiteral("TT  "), QStringLiteral("  T "), QStringLiteral("   T")}));
    // The grid shows configuration A: its two rows succeeded, the others have no result.
    EXPECT_TRUE(w.statusShows(1, orrimo::Globals::OKpict));
    EXPECT_TRUE(w.statusShows(2, orrimo::Globals::OKpict));
    EXPECT_TRUE(w.statusShows(3, orrimo::Globals::rienpict));
    EXPECT_EQ(w.grid("CaltoPublish")->CellText(6, 1), QStringLiteral("OK"));
    EXPECT_EQ(ftpB->transcript().filter(QRegularExpression(QStringLiteral("^PORT "))).size(), 1)
        << ftpB->transcript().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ftpA->transcript().contains(QStringLiteral("PASV")));
    for (int r = 1; r <= 4; ++r)
        EXPECT_NE(w->moddate.at(r), 0.0) << r;

    // Exactly one mail, for A.
    ASSERT_TRUE(smtp.waitForMessages(1));
    testsupport::drainEvents(300);
    const auto mails = smtp.messages();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].rcptTo, (QStringList{QStringLiteral("one@example.org"), QStringLiteral("two@example.org")}));
    EXPECT_EQ(mails[0].mailFrom, QStringLiteral("publisher@example.org"));
    EXPECT_EQ(mails[0].authLogin, QStringLiteral("mailer"));
    const QJsonObject decoded = testsupport::decodeMailWithPython(mails[0].path);
    EXPECT_EQ(decoded.value(QStringLiteral("subject")).toString(), QStringLiteral("Alpha updated"));
    EXPECT_EQ(decoded.value(QStringLiteral("subject_raw")).toString(),
              QStringLiteral("=?ISO-8859-1?B?") + QString::fromLatin1(QByteArray("Alpha updated").toBase64()) +
                  QStringLiteral("?="));
    EXPECT_EQ(decoded.value(QStringLiteral("content_type")).toString(), QStringLiteral("text/html"));
    EXPECT_EQ(decoded.value(QStringLiteral("charset")).toString(), QStringLiteral("ISO-8859-1"));
    EXPECT_EQ(decoded.value(QStringLiteral("transfer_encoding")).toString(), QStringLiteral("quoted-printable"));
    EXPECT_EQ(decoded.value(QStringLiteral("body")).toString().trimmed(),
              QStringLiteral("Alpha<br><a href=\"http://example.org/cal/\">http://example.org/cal/</a>"));

    // Nothing changed since: with "Upload only modified Calendars" on, nothing is due.
    w->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(true);
    ASSERT_TRUE(w.uploadAll());
    EXPECT_EQ(w.messageLine(), QStringLiteral("Nothing to upload..."));
    EXPECT_EQ(w->failedorok, (QStringList{QStringLiteral("    "), QStringLiteral("    "), QStringLiteral("    ")}));
    EXPECT_TRUE(w.statusShows(1, orrimo::Globals::rienpict));
}

// A refused password: the server's reply shows on the message line, the row is marked failed, and the calendar
// is due again at the next run, which succeeds once the password is right.
TEST(UploadAll, WrongPasswordFailsAndIsRetriedNextRun)
{
    testsupport::TempHome home;
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.8.3"));
    ASSERT_TRUE(ftp->isRunning());
    PublishWindow w({QStringLiteral("Beta")});
    w.addCalendar(QStringLiteral("three"));
    w.enterUploadTab();
    configureFtp(*w, 0, *ftp, QString(), false);
    w->password[0] = QStringLiteral("wrong");
    w->ToBePublish[0] = QStringLiteral("T");
    w->showpublish();
    w->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(true);

    ASSERT_TRUE(w.uploadAll());
    EXPECT_TRUE(w.messageLine().startsWith(QStringLiteral("Error: 530"))) << w.messageLine().toStdString();
    EXPECT_EQ(w->failedorok[0], QStringLiteral("F"));
    EXPECT_EQ(w->moddate.at(1), 0.0);
    EXPECT_EQ(storedDate(), QStringLiteral("0")); // saved with the result
    EXPECT_TRUE(w.statusShows(1, orrimo::Globals::failedpict));
    EXPECT_EQ(w.grid("CaltoPublish")->CellText(6, 1), QStringLiteral("Failed"));
    EXPECT_EQ(w.grid("CaltoPublish")->CellProgressValue(4, 1), 0);
    EXPECT_FALSE(QFile::exists(ftp->root() + QStringLiteral("/three.ics")));

    w->password[0] = ftp->password();
    ASSERT_TRUE(w.uploadAll());
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ(startuptest::readBytes(ftp->root() + QStringLiteral("/three.ics")), kCalendarCopy);
    EXPECT_EQ(w->failedorok[0], QStringLiteral("T"));
    EXPECT_NE(w->moddate.at(1), 0.0);
}

// A marked, published calendar whose file is gone fails, whether every calendar or only modified ones are uploaded:
// its failed mark, the reason on the message line, no upload (the server keeps the copy it has), and the row stays
// due (its date 0, in the window and in the file), so it is published again once its file is back.
TEST(UploadAll, AMarkedCalendarWhoseFileIsGoneFailsAndStaysDue)
{
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.8.38"));
    ASSERT_TRUE(ftp->isRunning());
    for (const bool onlyModified : {false, true}) {
        SCOPED_TRACE(onlyModified ? "only modified calendars" : "every calendar");
        testsupport::TempHome home;
        const QString name = onlyModified ? QStringLiteral("modified") : QStringLiteral("every");
        PublishWindow w({QStringLiteral("Site")});
        w.addCalendar(name);
        w.enterUploadTab();
        configureFtp(*w, 0, *ftp, QString(), true);
        w->ToBePublish[0] = QStringLiteral("T");
        w->showpublish();
        w->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(onlyModified);
        ASSERT_TRUE(w.uploadAll());
        ASSERT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
        const QString published = ftp->root() + QLatin1Char('/') + name + QStringLiteral(".ics");
        ASSERT_EQ(startuptest::readBytes(published), kCalendarCopy);
        const qsizetype stores = ftp->transcript().filter(QRegularExpression(QStringLiteral("^STOR "))).size();

        const QString calendar = QDir::homePath() + QStringLiteral("/cals/") + name + QStringLiteral(" file.ics");
        const QString away = QDir::homePath() + QLatin1Char('/') + name + QStringLiteral(" file.ics");
        ASSERT_TRUE(QFile::rename(calendar, away));
        ASSERT_TRUE(w.uploadAll());
        EXPECT_EQ(w.messageLine(), QStringLiteral("The calendar file does not exist: ") + calendar);
        EXPECT_EQ(w->failedorok[0], QStringLiteral("F"));
        EXPECT_TRUE(w.statusShows(1, orrimo::Globals::failedpict));
        EXPECT_EQ(w.grid("CaltoPublish")->CellText(6, 1), QStringLiteral("Failed"));
        EXPECT_EQ(orrimo::Globals::failed, 1);
        EXPECT_EQ(ftp->transcript().filter(QRegularExpression(QStringLiteral("^STOR "))).size(), stores);
        EXPECT_EQ(startuptest::readBytes(published), kCalendarCopy);
        EXPECT_EQ(w->moddate.at(1), 0.0);
        EXPECT_EQ(storedDate(), QStringLiteral("0"));

        ASSERT_TRUE(QFile::rename(away, calendar));
        ASSERT_TRUE(w.uploadAll());
        EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
        EXPECT_EQ(w->failedorok[0], QStringLiteral("T"));
        EXPECT_EQ(ftp->transcript().filter(QRegularExpression(QStringLiteral("^STOR "))).size(), stores + 1);
    }
}

// A row removed while its upload is in flight: its result is counted, and ends the run, but marks nothing; the
// result of the row that moved up in its place still reaches that calendar.
TEST(UploadAll, RowRemovedWhileItsUploadIsInFlight)
{
    testsupport::TempHome home;
    FtpTestServer::Options slow;
    slow.delays.insert(QStringLiteral("STOR"), 0.5);
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.8.4"), slow);
    ASSERT_TRUE(ftp->isRunning());
    PublishWindow w({QStringLiteral("Alpha")});
    w.addCalendar(QStringLiteral("one"));
    w.addCalendar(QStringLiteral("two"));
    w.enterUploadTab();
    configureFtp(*w, 0, *ftp, QString(), true);
    w->ToBePublish[0] = QStringLiteral("TT");
    w->showpublish();

    w.uploadButton()->click();
    ASSERT_FALSE(w.uploadButton()->isEnabled());
    const QString two = QDir::homePath() + QStringLiteral("/cals/two file.ics");
    const double twoTime = double(platform::FolderItem(two).ModificationTime());
    orrimo::RemoveCalendarRow(*w, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.uploadButton()->isEnabled(); }, 20000));

    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ(orrimo::Globals::OK, 2);
    // "two" is now row 1 and gets its own result; the result of "one" has no row any more.
    EXPECT_EQ(w->failedorok[0], QStringLiteral("T"));
    EXPECT_EQ(w->moddate.at(1), twoTime);
    EXPECT_EQ(w->moddate.size(), 2);
}

// The failure of a calendar whose row moved up while its upload was in flight is marked on the row that now holds
// it, makes it due again and stays on the message line at the end of the run.
TEST(UploadAll, FailureOfARowThatMovedIsMarkedWhereItIsNow)
{
    testsupport::TempHome home;
    FtpTestServer::Options slow;
    slow.delays.insert(QStringLiteral("STOR"), 0.5);
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.8.10"), slow);
    ASSERT_TRUE(ftp->isRunning());
    QDir().mkpath(ftp->root() + QStringLiteral("/two.ics/in the way")); // STOR two.ics is refused
    PublishWindow w({QStringLiteral("Alpha")});
    w.addCalendar(QStringLiteral("one"));
    w.addCalendar(QStringLiteral("two"));
    w.addCalendar(QStringLiteral("three"));
    w.enterUploadTab();
    configureFtp(*w, 0, *ftp, QString(), true);
    w->ToBePublish[0] = QStringLiteral("FTF");
    w->showpublish();
    w->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(true);

    w.uploadButton()->click();
    ASSERT_FALSE(w.uploadButton()->isEnabled());
    orrimo::RemoveCalendarRow(*w, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.uploadButton()->isEnabled(); }, 20000));

    EXPECT_EQ(orrimo::Globals::failed, 1);
    EXPECT_TRUE(w.messageLine().startsWith(QStringLiteral("Error: 550"))) << w.messageLine().toStdString();
    EXPECT_EQ(w->failedorok[0], QStringLiteral("F "));
    EXPECT_EQ(w->moddate.at(1), 0.0);

    // Due again: the next run retries it, and succeeds once the way is clear.
    QDir(ftp->root() + QStringLiteral("/two.ics")).removeRecursively();
    w->showpublish();
    ASSERT_TRUE(w.uploadAll());
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ(w->failedorok[0], QStringLiteral("T "));
    EXPECT_EQ(startuptest::readBytes(ftp->root() + QStringLiteral("/two.ics")), kCalendarCopy);
}

// The same calendar fails for one configuration and succeeds for another: it stays due for the next run,
// whichever result comes first, and only the shown configuration's grid changes.
TEST(UploadAll, FailureForOneConfigurationKeepsTheCalendarDue)
{
    testsupport::TempHome home;
    auto good = FtpServerOnPort21(QStringLiteral("127.0.8.5"));
    auto bad = FtpServerOnPort21(QStringLiteral("127.0.8.6"));
    ASSERT_TRUE(good->isRunning() && bad->isRunning());
    PublishWindow w({QStringLiteral("Good"), QStringLiteral("Bad")});
    w.addCalendar(QStringLiteral("one"));
    w.enterUploadTab();
    configureFtp(*w, 0, *good, QString(), true);
    configureFtp(*w, 1, *bad, QString(), true);
    w->password[1] = QStringLiteral("wrong");
    w->ToBePublish = {QStringLiteral("T"), QStringLiteral("T")};
    w->showpublish();

    ASSERT_TRUE(w.uploadAll());
    EXPECT_EQ(orrimo::Globals::nbpublishcal, 2);
    EXPECT_EQ(w->failedorok, (QStringList{QStringLiteral("T"), QStringLiteral("F")}));
    EXPECT_EQ(w->moddate.at(1), 0.0);
    EXPECT_TRUE(w.statusShows(1, orrimo::Globals::OKpict)); // the grid shows "Good"
    // Whichever answers last, the run ends on the failure's reason.
    EXPECT_TRUE(w.messageLine().startsWith(QStringLiteral("Error: 530"))) << w.messageLine().toStdString();
    EXPECT_EQ(startuptest::readBytes(good->root() + QStringLiteral("/one.ics")), kCalendarCopy);
}

// The usual order with a remote server: the notification mail is refused while the upload is still in flight,
// and the upload's result comes after. The run's end keeps the mail's failure on the message line.
TEST(UploadAll, ARefusedMailStaysOnTheMessageLineWhenTheTransferEndsLater)
{
    testsupport::TempHome home;
    testsupport::ScriptedFtpServer ftp(QHostAddress(QStringLiteral("127.0.46.1")), 21);
    ASSERT_TRUE(ftp.isListening()) << ftp.errorText().toStdString();
    ftp.holdStoreReply = true;
    testsupport::SmtpServer smtp;
    testsupport::SmtpServerOptions refusing;
    refusing.user = QStringLiteral("mailer");
    refusing.password = QStringLiteral("mailpass");
    refusing.rejectSenders = {QStringLiteral("publisher@example.org")};
    ASSERT_TRUE(smtp.start(refusing)) << smtp.error().toStdString();

    PublishWindow w({QStringLiteral("Alpha")});
    w.addCalendar(QStringLiteral("one"));
    useSmtp(*w, smtp);
    w.enterUploadTab();
    publishOneCalendarTo(*w, QStringLiteral("127.0.46.1"));
    w->path[0] = QStringLiteral("/pub/");
    w->EmailAdress[0] = QStringLiteral("someone@example.org");
    w->EmailChanged[0] = true;
    w->showpublish();

    w.uploadButton()->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return w.messageLine() == QStringLiteral("Error when sending email") && ftp.storeReplyHeld(); }, 10000))
        << w.messageLine().toStdString();
    EXPECT_FALSE(w.uploadButton()->isEnabled());
    EXPECT_EQ(ftp.stored, kCalendarCopy);

    ftp.releaseStoreReply();
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.uploadButton()->isEnabled(); }, 10000));
    EXPECT_EQ(w->failedorok[0], QStringLiteral("T"));
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete. Error when sending email"));
    EXPECT_TRUE(smtp.messages().isEmpty());

    // The next run's mail goes out: its end says only that the transfer is complete.
    smtp.stop();
    testsupport::SmtpServer accepting;
    testsupport::SmtpServerOptions open;
    open.user = QStringLiteral("mailer");
    open.password = QStringLiteral("mailpass");
    ASSERT_TRUE(accepting.start(open)) << accepting.error().toStdString();
    w->control<QLineEdit>(QStringLiteral("EmailPort"))->setText(QString::number(accepting.port()));
    testsupport::ScriptedFtpServer next(QHostAddress(QStringLiteral("127.0.46.2")), 21);
    ASSERT_TRUE(next.isListening()) << next.errorText().toStdString();
    w->server[0] = QStringLiteral("127.0.46.2");
    w->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(false);
    ASSERT_TRUE(w.uploadAll());
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_TRUE(accepting.waitForMessages(1));
}

TEST(UploadAll, UploadFileNames)
{
    const struct
    {
        const char* upload;
        const char* file;
    } cases[] = {{"Work", "Work.ics"}, {"a/b", "a-b.ics"}, {"tab\there", "tabhere.ics"}, {"", ".ics"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upload);
        EXPECT_EQ(::UploadFileName(QString::fromLatin1(c.upload)), QString::fromLatin1(c.file));
    }
}

// Many calendars for two configurations on one server that accepts only four sessions at once from a client (a
// fifth gets 421): the run starts them a few at a time, so every calendar arrives in both folders and the run ends
// with "Transfer complete", every row marked, one mail per configuration.
TEST(UploadAll, ManyCalendarsToAServerThatLimitsSessionsPerClient)
{
    testsupport::TempHome home;
    FtpTestServer::Options limited;
    limited.maxSessionsPerClient = 4;
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.97.1"), limited);
    ASSERT_TRUE(ftp->isRunning());
    QDir().mkpath(ftp->root() + QStringLiteral("/a"));
    QDir().mkpath(ftp->root() + QStringLiteral("/b"));
    testsupport::SmtpServer smtp;
    testsupport::SmtpServerOptions smtpOptions;
    smtpOptions.user = QStringLiteral("mailer");
    smtpOptions.password = QStringLiteral("mailpass");
    ASSERT_TRUE(smtp.start(smtpOptions)) << smtp.error().toStdString();

    constexpr int kCount = 24;
    PublishWindow w({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    for (int i = 0; i < kCount; ++i)
        w.addCalendar(QStringLiteral("cal%1").arg(i));
    useSmtp(*w, smtp);
    w.enterUploadTab();
    configureFtp(*w, 0, *ftp, QStringLiteral("/a/"), true);
    configureFtp(*w, 1, *ftp, QStringLiteral("/b/"), true);
    w->ToBePublish = {QString(kCount, QLatin1Char('T')), QString(kCount, QLatin1Char('T'))};
    w->EmailAdress = {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")};
    w->EmailChanged = {true, true};
    w->showpublish();

    expectEveryCalendarInBothFolders(w, *ftp, kCount);
    ASSERT_TRUE(smtp.waitForMessages(2));
}

// Fault: a server that accepts only two sessions at once from a client refused the run's third and fourth with 421,
// each refusal freed its place for the next, and the run delivered the first few calendars and failed the rest.
// With two configurations (two users, two folders) on such a server, one run now delivers every calendar to both,
// and no refused try shows: every row marked, every count a success, "Transfer complete".
TEST(UploadAll, EveryCalendarReachesAServerThatAllowsTwoSessionsPerClientInOneRun)
{
    testsupport::TempHome home;
    FtpTestServer::Options limited;
    limited.maxSessionsPerClient = 2;
    limited.moreUsers = {{QStringLiteral("other"), QStringLiteral("secret2")}};
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.97.3"), limited);
    ASSERT_TRUE(ftp->isRunning());
    QDir().mkpath(ftp->root() + QStringLiteral("/a"));
    QDir().mkpath(ftp->root() + QStringLiteral("/b"));

    constexpr int kCount = 8;
    PublishWindow w({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    for (int i = 0; i < kCount; ++i)
        w.addCalendar(QStringLiteral("cal%1").arg(i));
    w.enterUploadTab();
    configureFtp(*w, 0, *ftp, QStringLiteral("/a/"), true);
    configureFtp(*w, 1, *ftp, QStringLiteral("/b/"), true);
    w->login[1] = QStringLiteral("other");
    w->password[1] = QStringLiteral("secret2");
    w->ToBePublish = {QString(kCount, QLatin1Char('T')), QString(kCount, QLatin1Char('T'))};
    w->showpublish();

    expectEveryCalendarInBothFolders(w, *ftp, kCount);
}

// Fault: at a server that allows one session per client and counts a session out a moment after its close (as a
// forking server does), the window's "Upload All" of 30 calendars took about 30 s, the daemon's about one: after each
// upload had sent QUIT and read its 221, the window's log-off on the closed connection made the session's end a cut,
// so the next start into its place, refused by the server's late count, was taken for a server refusing with none of
// ours there and tried again a second later. An end whose QUIT was answered is an end, whoever closes the socket after
// it: no try is taken for a server that refuses, and the place's refusals cost a few milliseconds each.
TEST(UploadAll, ManyCalendarsToAOnePlaceServerGoAtItsPace)
{
    testsupport::TempHome home;
    FtpTestServer::Options onePlace;
    onePlace.maxSessionsPerClient = 1;
    onePlace.placeReleaseDelay = 0.002;
    auto ftp = FtpServerOnPort21(QStringLiteral("127.0.157.1"), onePlace);
    ASSERT_TRUE(ftp->isRunning());
    QDir().mkpath(ftp->root() + QStringLiteral("/a"));

    constexpr int kCount = 30;
    PublishWindow w({QStringLiteral("Alpha")});
    for (int i = 0; i < kCount; ++i)
        w.addCalendar(QStringLiteral("cal%1").arg(i));
    w.enterUploadTab();
    configureFtp(*w, 0, *ftp, QStringLiteral("/a/"), true);
    w->ToBePublish = {QString(kCount, QLatin1Char('T'))};
    std::vector<ftp::SessionQueue::TryRecord> tries;
    orrimo::Globals::uploadQueue.SetTryObserver([&](const ftp::SessionQueue::TryRecord& r) { tries.push_back(r); });
    w->showpublish();

    ASSERT_TRUE(w.uploadAll(120000));
    orrimo::Globals::uploadQueue.SetTryObserver(nullptr);
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ(orrimo::Globals::OK, kCount);
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(startuptest::readBytes(ftp->root() + QStringLiteral("/a/cal%1.ics").arg(i)), kCalendarCopy) << i;
    int refused = 0;
    for (const auto& r : tries) {
        EXPECT_FALSE(r.refused && r.cause == ftp::queuepolicy::Cause::ServerRefuses) << "refused as by a server gone";
        EXPECT_LE(r.gapAfterMs, 64);
        refused += r.refused ? 1 : 0;
    }
    EXPECT_LE(refused, 12) << "of " << tries.size() << " tries";
}

// A calendar's upload date reaches the preferences file only with its upload's result. The run's own save comes
// while the server still holds its reply to STOR: it keeps the date the file holds. The result then sets the date
// (the copy time on success, 0 on failure, whatever the file held, 0 included) and it is saved at once: a window
// that dies afterwards leaves no date saying that a failed calendar was delivered.
TEST(UploadAll, UploadDatesReachTheFileOnlyWithTheirResults)
{
    const qint64 copyTime = platform::FileClockSeconds() - 500;
    const struct
    {
        const char* name;
        double stored;
        QByteArray reply;
        bool ok;
    } cases[] = {
        {"failure after a stored date", 1000, "451 Local error in processing.\r\n", false},
        {"success after a stored date", 1000, "226 Transfer complete.\r\n", true},
        {"success after a failure (0 stored)", 0, "226 Transfer complete.\r\n", true},
        {"failure after a failure (0 stored)", 0, "451 Local error in processing.\r\n", false},
    };
    int caseNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString address = QStringLiteral("127.0.27.") + QString::number(++caseNumber);
        testsupport::TempHome home;
        testsupport::ScriptedFtpServer ftp{QHostAddress(address), 21};
        ASSERT_TRUE(ftp.isListening()) << ftp.errorText().toStdString();
        ftp.holdStoreReply = true;

        PublishWindow w({QStringLiteral("Alpha")});
        const int row = w.addCalendar(QStringLiteral("one"));
        ASSERT_TRUE(
            testsupport::setModificationStamp(QDir::homePath() + QStringLiteral("/cals/one file.ics"), copyTime, 0));
        orrimo::SetCalendarUploadTime(*w, row, c.stored);
        ASSERT_TRUE(w->SavePrefs());
        ASSERT_EQ(storedDate(), StoredDateText(c.stored));
        w.enterUploadTab();
        publishOneCalendarTo(*w, address);

        w.uploadButton()->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return ftp.storeReplyHeld(); }, 10000));
        EXPECT_FALSE(w.uploadButton()->isEnabled());
        EXPECT_EQ(storedDate(), StoredDateText(c.stored)) << "saved before the upload answered";

        ftp.releaseStoreReply(c.reply);
        ASSERT_TRUE(testsupport::waitUntil([&] { return w.uploadButton()->isEnabled(); }, 10000));
        EXPECT_EQ(w->failedorok[0], c.ok ? QStringLiteral("T") : QStringLiteral("F"));
        EXPECT_EQ(w->moddate.at(row), c.ok ? double(copyTime) : 0.0);
        EXPECT_EQ(storedDate(), c.ok ? QString::number(copyTime) : QStringLiteral("0"));
    }
}

// A calendar written again within the second its copy was made keeps no upload date: it stays due, and the next
// run publishes what was written after the copy. (Here the file is dated ahead of the clock, so that its second
// has surely not passed when the copy ends; the second write lands later within that same second.)
TEST(UploadAll, AWriteInTheSecondOfTheCopyIsPublishedByTheNextRun)
{
    testsupport::TempHome home;
    QTemporaryDir site;
    PublishWindow w({QStringLiteral("Local")});
    const int row = w.addCalendar(QStringLiteral("one"));
    const QString path = QDir::homePath() + QStringLiteral("/cals/one file.ics");
    const qint64 second = platform::FileClockSeconds() + 100;
    ASSERT_TRUE(testsupport::setModificationStamp(path, second, 200000000));
    w.enterUploadTab();
    w->protocole[0] = 1;
    w->path[0] = site.path() + QLatin1Char('/');
    w->ToBePublish[0] = QStringLiteral("T");
    w->showpublish();
    w->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(true);

    ASSERT_TRUE(w.uploadAll());
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ(startuptest::readBytes(site.filePath(QStringLiteral("one.ics"))), kCalendarCopy);
    EXPECT_NE(w->moddate.at(row), double(second));
    EXPECT_NE(storedDate(), QString::number(second));

    startuptest::writeBytes(path, "BEGIN:VCALENDAR\r\nSUMMARY:later\r\nEND:VCALENDAR\r\n");
    ASSERT_TRUE(testsupport::setModificationStamp(path, second, 700000000));
    ASSERT_TRUE(w.uploadAll());
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ(startuptest::readBytes(site.filePath(QStringLiteral("one.ics"))),
              QByteArray("BEGIN:VCALENDAR\nSUMMARY:later\nEND:VCALENDAR\n"));
}

// An editor saves by renaming a new file over a calendar within the second of the file last delivered; the run that
// copies it fails to upload. Later the preferences file holds that second as the calendar's date again (another of
// the user's programs stored it for the earlier file), and the window's save takes it: the next run still publishes
// the renamed file, which no run of this window delivered.
TEST(UploadAll, AFailedUploadOfAFileRenamedInTheSameSecondLeavesItDue)
{
    testsupport::TempHome home;
    const QString address = QStringLiteral("127.0.27.6");
    PublishWindow w({QStringLiteral("Alpha")});
    const int row = w.addCalendar(QStringLiteral("one"));
    const QString path = QDir::homePath() + QStringLiteral("/cals/one file.ics");
    const qint64 second = platform::FileClockSeconds() - 500;
    ASSERT_TRUE(testsupport::setModificationStamp(path, second, 100000000));
    w.enterUploadTab();
    publishOneCalendarTo(*w, address);
    w->control<QCheckBox>(QStringLiteral("CB_UploadModCalendar"))->setChecked(true);
    // One run against a server of its own, whose answer to the upload is `reply` once it has the whole file; the
    // bytes it received.
    const auto run = [&](const QByteArray& reply) -> std::optional<QByteArray> {
        testsupport::ScriptedFtpServer ftp{QHostAddress(address), 21};
        if (!ftp.isListening())
            return std::nullopt;
        ftp.holdStoreReply = true;
        w.uploadButton()->click();
        if (testsupport::waitUntil([&] { return ftp.storeReplyHeld() || w.uploadButton()->isEnabled(); }, 10000))
            ftp.releaseStoreReply(reply);
        if (!testsupport::waitUntil([&] { return w.uploadButton()->isEnabled(); }, 10000))
            return std::nullopt;
        return ftp.stored;
    };

    ASSERT_TRUE(run("226 Transfer complete.\r\n"));
    ASSERT_EQ(w->moddate.at(row), double(second));

    const QByteArray laterText = "BEGIN:VCALENDAR\r\nSUMMARY:later\r\nEND:VCALENDAR\r\n";
    const QString saved = QDir::homePath() + QStringLiteral("/cals/.one file.ics.saved");
    startuptest::writeBytes(saved, laterText);
    ASSERT_TRUE(testsupport::setModificationStamp(saved, second, 700000000));
    ASSERT_TRUE(QFile::remove(path) && QFile::rename(saved, path));
    ASSERT_TRUE(run("451 Local error in processing.\r\n"));
    EXPECT_EQ(w->failedorok[0], QStringLiteral("F"));
    EXPECT_EQ(storedDate(), QStringLiteral("0"));

    {
        plist file{platform::FolderItem(startuptest::prefsPath())};
        file.root->child(QStringLiteral("CalendarDate"))->SetString(QStringLiteral("1"), QString::number(second));
        file.Save();
        ASSERT_FALSE(file.error);
    }
    ASSERT_TRUE(w->SavePrefs());
    ASSERT_EQ(w->moddate.at(row), double(second));

    EXPECT_EQ(run("226 Transfer complete.\r\n"), QByteArray("BEGIN:VCALENDAR\nSUMMARY:later\nEND:VCALENDAR\n"));
    EXPECT_EQ(w.messageLine(), QStringLiteral("Transfer complete"));
    EXPECT_EQ(w->failedorok[0], QStringLiteral("T"));
}

// The save that follows the run's last result fails (the disk has filled since the run's own save): its failure
// takes the place of the run's last message.
TEST(UploadAll, AFailedSaveOfTheResultsReplacesTheRunsLastMessage)
{
    testsupport::TempHome home;
    testsupport::FullFileSystem disk(QFileInfo(startuptest::prefsPath()).path());
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    const QString address = QStringLiteral("127.0.27.5");
    testsupport::ScriptedFtpServer ftp{QHostAddress(address), 21};
    ASSERT_TRUE(ftp.isListening()) << ftp.errorText().toStdString();
    ftp.holdStoreReply = true;
    PublishWindow w({QStringLiteral("Alpha")});
    w.addCalendar(QStringLiteral("one"));
    w.enterUploadTab();
    publishOneCalendarTo(*w, address);

    w.uploadButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ftp.storeReplyHeld(); }, 10000));
    const QByteArray saved = startuptest::readBytes(startuptest::prefsPath());
    EXPECT_EQ(storedDate(), QStringLiteral("0"));
    disk.fill();
    ftp.releaseStoreReply();
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.uploadButton()->isEnabled(); }, 10000));
    EXPECT_EQ(w->failedorok[0], QStringLiteral("T"));
    EXPECT_EQ(w.messageLine(), QStringLiteral("Preferences cannot be saved: No space left on device"));
    EXPECT_EQ(startuptest::readBytes(startuptest::prefsPath()), saved);
    disk.release();
}
