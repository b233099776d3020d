// The daemon's FTP result receiver and its soft-quit watcher, on a state loaded from a real preferences file.
#include "daemon/date_store.h"
#include "daemon/ftp_status_receiver.h"
#include "daemon/settings_load.h"
#include "daemon/soft_quit.h"
#include "daemon/uploads_in_flight.h"
#include "daemon_fixture.h"
#include "ftp/ftp_session.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace daemontest;
using namespace orrimo::daemon;

namespace {

const QString kJob = QStringLiteral("Orrimo application: ");

TEST(SessionID, NameAndIndexAreSplitAtTheLastUnderscore)
{
    const struct
    {
        const char* id;
        const char* name;
        int index;
    } cases[] = {{"Work_2", "Work", 2},   {"My_Work_3", "My_Work", 3}, {"Work_", "Work", -1},
                 {"Work_x1", "Work", -1}, {"Work", "Work", -1},        {"_0", "", 0},
                 {"A_-1", "A", -1},       {"A_99999999999", "A", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QString name;
        int index = -2;
        orrimo::daemon::FTPStatusClass::SplitSessionID(QString::fromLatin1(c.id), &name, &index);
        EXPECT_EQ(name, QString::fromLatin1(c.name));
        EXPECT_EQ(index, c.index);
    }
}

class ResultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrefsSetup setup;
        setup.calendars = {
            {QStringLiteral("/cal/"), QStringLiteral("A.ics"), QStringLiteral("A"), QStringLiteral("100")},
            {QStringLiteral("/cal/"), QStringLiteral("B.ics"), QStringLiteral("My_B"), QStringLiteral("200")}};
        ConfigSetup c;
        c.marks = QStringLiteral("TT");
        setup.configs = {c};
        writePrefs(setup);
        ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
    }

    // A session as the pass makes it for calendar i, with the receiver the program's factory gives it, handed over
    // as one upload of `pass` (0: the fixture's) whose copy was made from the file at `copyTime`.
    std::shared_ptr<FTPSessionClass> sessionFor(int i, const QString& folder, const QString& file,
                                                double copyTime = 500, PassUploadDates::Pass pass = 0)
    {
        auto session = FTPSessionClass::Create(QStringLiteral("0"));
        session->ID = h.g.calendars[size_t(i)].icalfilerename + QLatin1Char('_') + QString::number(i);
        session->SetStatusReporting(true);
        EXPECT_NE(dynamic_cast<orrimo::daemon::FTPStatusClass*>(session->FTPStatusInstance.get()), nullptr);
        UploadRecord record;
        record.calendar = i;
        record.folder = folder;
        record.file = file;
        record.pass = pass ? pass : this->pass;
        ExpectUploadResult(h.g, *session, record, copyTime, true, {});
        return session;
    }

    testsupport::TempHome home;
    LogRecorder log;
    DaemonHarness h;
    PassUploadDates::Pass pass = h.g.uploadDates.BeginPass();
};

// A calendar's date waits for every upload of it: a failure among them gives the failed-upload date, all successes
// their copy time. The dates reach the file when the pass's last result arrives, not before. Each result counts one
// upload fewer in flight, and the outcome flag follows the latest result.
TEST_F(ResultsTest, DatesWaitForEveryUploadOfTheCalendarAndThePassesLastResult)
{
    auto failed = sessionFor(1, QStringLiteral("/cal/"), QStringLiteral("B.ics"));
    auto bothA = sessionFor(0, QStringLiteral("/cal/"), QStringLiteral("A.ics"));
    auto otherA = sessionFor(0, QStringLiteral("/cal/"), QStringLiteral("A.ics"));
    h.g.uploadDates.EndPass(pass, 0);
    EXPECT_EQ(h.g.fichierencours, 3);
    failed->FTPStatusInstance->Error_FTP(QStringLiteral("Error: 530 Login incorrect."));
    EXPECT_FALSE(h.g.networkavailable);
    EXPECT_EQ(h.g.fichierencours, 2);
    EXPECT_EQ(h.g.calendars[1].taille, double(h.g.dt.TotalSeconds()));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("2")), QStringLiteral("200"));

    bothA->FTPStatusInstance->Successful_FTP(QStringLiteral("File Transfer Complete."));
    EXPECT_TRUE(h.g.networkavailable);
    EXPECT_EQ(h.g.calendars[0].taille, 100); // its other upload has not answered

    otherA->FTPStatusInstance->Successful_FTP(QStringLiteral("File Transfer Complete."));
    EXPECT_EQ(h.g.fichierencours, 0);
    EXPECT_EQ(h.g.calendars[0].taille, 500);
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QStringLiteral("500"));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("2")), QString::number(h.g.dt.TotalSeconds()));
    EXPECT_TRUE(h.g.unsavedDates.empty());
    EXPECT_EQ(log.lines, QStringList({kJob + "My_B calendar failed to be uploaded", kJob + "A calendar uploaded",
                                      kJob + "A calendar uploaded"}));
}

// Uploads of one calendar by two passes that copied it at different times: each pass settles its own, and the
// calendar takes each one's date as it comes. A failure counts against every pass that started before it: a success
// of an earlier pass that answers after it leaves the failed-upload date, never that pass's copy time. A pass that
// starts after a failure is not held to it.
TEST_F(ResultsTest, EachPassSettlesItsOwnUploadsAndNoneHidesALaterFailure)
{
    const QString failed = QString::number(h.g.dt.TotalSeconds());
    const struct
    {
        const char* name;
        bool earlierOk, laterOk;
        bool laterAnswersFirst;
        bool laterStartsAfterEarlierAnswered;
        QString expected;
    } cases[] = {
        {"both succeed", true, true, false, false, QStringLiteral("600")},
        {"the later fails", true, false, false, false, failed},
        {"the later fails, then the earlier succeeds", true, false, true, false, failed},
        {"the earlier fails, then the later succeeds", false, true, false, false, failed},
        {"the earlier fails before the later pass starts", false, true, false, true, QStringLiteral("600")},
    };
    const auto report = [](const std::shared_ptr<FTPSessionClass>& s, bool ok) {
        if (ok)
            s->FTPStatusInstance->Successful_FTP(QStringLiteral("File Transfer Complete."));
        else
            s->FTPStatusInstance->Error_FTP(QStringLiteral("Error: 421"));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PassUploadDates::Pass earlierPass = h.g.uploadDates.BeginPass();
        auto earlier = sessionFor(0, QStringLiteral("/cal/"), QStringLiteral("A.ics"), 500, earlierPass);
        h.g.uploadDates.EndPass(earlierPass, 0);
        std::shared_ptr<FTPSessionClass> later;
        const auto startLater = [&] {
            const PassUploadDates::Pass laterPass = h.g.uploadDates.BeginPass();
            later = sessionFor(0, QStringLiteral("/cal/"), QStringLiteral("A.ics"), 600, laterPass);
            h.g.uploadDates.EndPass(laterPass, 0);
        };
        if (c.laterStartsAfterEarlierAnswered) {
            report(earlier, c.earlierOk);
            startLater();
            report(later, c.laterOk);
        } else if (c.laterAnswersFirst) {
            startLater();
            report(later, c.laterOk);
            report(earlier, c.earlierOk);
        } else {
            startLater();
            report(earlier, c.earlierOk);
            report(later, c.laterOk);
        }
        ASSERT_TRUE(SaveUploadDates(h.g));
        EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), c.expected);
    }
}

// A result whose calendar index now names another calendar (a reload reordered or shrank the list) is logged
// and counted; no stored date changes, in memory or in the file.
TEST_F(ResultsTest, ResultForACalendarThatMovedTouchesNoDate)
{
    auto moved = sessionFor(0, QStringLiteral("/cal/"), QStringLiteral("Old.ics")); // index 0 now names A.ics
    auto gone = sessionFor(1, QStringLiteral("/cal/"), QStringLiteral("B.ics"));
    h.g.uploadDates.EndPass(pass, 0);
    h.g.calendars.pop_back(); // the list shrank meanwhile
    gone->FTPStatusInstance->Error_FTP(QStringLiteral("Error: 530"));
    moved->FTPStatusInstance->Error_FTP(QStringLiteral("Error: 530"));
    EXPECT_EQ(h.g.fichierencours, 0);
    EXPECT_FALSE(h.g.networkavailable);
    EXPECT_EQ(h.g.calendars[0].taille, 100);
    EXPECT_TRUE(h.g.unsavedDates.empty());
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QStringLiteral("100"));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("2")), QStringLiteral("200"));
    EXPECT_EQ(log.lines,
              QStringList({kJob + "My_B calendar failed to be uploaded", kJob + "A calendar failed to be uploaded"}));
}

// The watcher honours "QuitDaemon" only once no upload is in flight; it deletes the request, logs, writes the
// dates not yet written and ends with status 0. Its content does not matter.
TEST_F(ResultsTest, SoftQuitWaitsForUploadsInFlight)
{
    const QString request = h.g.temporaryFolder + QStringLiteral("/QuitDaemon");
    writeBytes(request, QByteArray());
    SetStoredDate(h.g, 0, 12345);
    h.g.fichierencours = 1;
    WatcherTick(h.g);
    EXPECT_EQ(h.quitStatus, -100);
    EXPECT_TRUE(QFileInfo::exists(request));

    h.g.fichierencours = 0;
    WatcherTick(h.g);
    EXPECT_EQ(h.quitStatus, 0);
    EXPECT_FALSE(QFileInfo::exists(request));
    EXPECT_EQ(log.lines, QStringList{kJob + "Soft quit"});
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("1")), QStringLiteral("12345"));
    EXPECT_EQ(storedValue(QStringLiteral("CalendarDate"), QStringLiteral("2")), QStringLiteral("200"));
}

} // namespace
