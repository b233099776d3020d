// The calendars' upload dates pass by pass, on their own: what a pass that did not start every upload stores, which
// earlier upload counts for a later pass, which pass's date stands when one answer settles several, and that no copy
// time is given while that copy is still being written.
#include "daemon/pass_upload_dates.h"

#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

using orrimo::daemon::PassUploadDates;
using End = PassUploadDates::End;

namespace {

const QString kFolder = QStringLiteral("/cals/");
const QString kFile = QStringLiteral("Work.ics");
constexpr double kFailedDate = -1000;

platform::FileIdentity fileAt(quint64 inode)
{
    platform::FileIdentity file;
    file.exists = true;
    file.device = 7;
    file.inode = inode;
    file.size = 40;
    file.time.exists = true;
    file.time.seconds = 5000;
    return file;
}

PassUploadDates::Upload start(PassUploadDates& dates, PassUploadDates::Pass pass, const QString& remoteFile,
                              quint64 inode = 11)
{
    return dates.Started(pass, kFolder, kFile, remoteFile, 5000, true, fileAt(inode));
}

// Pass 1's uploads to a/ and b/ of one copy, b/ answered; pass 2 begun, holding its upload to a/ back for pass 1's
// (a copy made from the file `inode`): pass 1's upload to a/, and pass 2.
std::pair<PassUploadDates::Upload, PassUploadDates::Pass> secondPassAwaitingA(PassUploadDates& dates, quint64 inode)
{
    const PassUploadDates::Pass first = dates.BeginPass();
    const PassUploadDates::Upload a1 = start(dates, first, QStringLiteral("a/Work.ics"));
    const PassUploadDates::Upload b1 = start(dates, first, QStringLiteral("b/Work.ics"));
    dates.EndPass(first, kFailedDate);
    dates.Answered(b1, End::Succeeded, kFailedDate);
    const PassUploadDates::Pass second = dates.BeginPass();
    dates.HeldBack(second, kFolder, kFile, QStringLiteral("a/Work.ics"), fileAt(inode));
    return {a1, second};
}

// One pass: two uploads of the calendar, each answering as given, and an upload it did not start (an earlier pass
// still writes that file from another copy), noted before or after the others were handed over, or none. The first
// upload may answer while the pass still hands over the second (dropped or failed as its session was about to
// start): the pass settles nothing before it has handed over both.
TEST(PassUploadDates, APassThatDidNotStartEveryUploadStoresNoCopyTime)
{
    enum NotStarted { None, Before, After };
    const struct
    {
        const char* name;
        NotStarted notStarted;
        End first, second;
        bool firstAnswersDuringThePass;
        std::optional<double> date;
    } cases[] = {
        {"every upload started and succeeded", None, End::Succeeded, End::Succeeded, false, 5000},
        {"one not started, before the others", Before, End::Succeeded, End::Succeeded, false, std::nullopt},
        {"one not started, after the others", After, End::Succeeded, End::Succeeded, false, std::nullopt},
        {"one not started and one failed", After, End::Succeeded, End::Failed, false, kFailedDate},
        {"one dropped before it started", None, End::Dropped, End::Succeeded, false, std::nullopt},
        {"one dropped and one failed", None, End::Failed, End::Dropped, false, kFailedDate},
        {"one dropped before the other was handed over", None, End::Dropped, End::Succeeded, true, std::nullopt},
        {"one failed before the other was handed over", None, End::Failed, End::Succeeded, true, kFailedDate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PassUploadDates dates;
        const PassUploadDates::Pass pass = dates.BeginPass();
        if (c.notStarted == Before)
            dates.NotStarted(pass, kFolder, kFile);
        const PassUploadDates::Upload first = start(dates, pass, QStringLiteral("a/Work.ics"));
        if (c.firstAnswersDuringThePass) {
            EXPECT_FALSE(dates.Answered(first, c.first, kFailedDate).date.has_value());
        }
        const PassUploadDates::Upload second = start(dates, pass, QStringLiteral("b/Work.ics"));
        if (c.notStarted == After)
            dates.NotStarted(pass, kFolder, kFile);
        EXPECT_TRUE(dates.EndPass(pass, kFailedDate).empty());
        EXPECT_TRUE(dates.Awaits(kFolder, kFile));

        if (!c.firstAnswersDuringThePass) {
            EXPECT_FALSE(dates.Answered(first, c.first, kFailedDate).date.has_value());
        }
        const PassUploadDates::Answer last = dates.Answered(second, c.second, kFailedDate);
        EXPECT_TRUE(last.passAnswered);
        ASSERT_EQ(last.date.has_value(), c.date.has_value());
        if (c.date) {
            EXPECT_EQ(last.date->date, *c.date);
            EXPECT_EQ(last.date->delivered.has_value(), *c.date == 5000);
        }
        EXPECT_FALSE(dates.Awaits(kFolder, kFile));
        EXPECT_EQ(dates.PassesKept(), 0);
    }
}

// Every upload of the calendar answered while the pass still handed over others: the pass settles it as it ends.
TEST(PassUploadDates, APassWhoseUploadsAnsweredBeforeItEndedSettlesThemAsItEnds)
{
    PassUploadDates dates;
    const PassUploadDates::Pass pass = dates.BeginPass();
    const PassUploadDates::Upload dropped = start(dates, pass, QStringLiteral("a/Work.ics"));
    EXPECT_FALSE(dates.Answered(dropped, End::Dropped, kFailedDate).date.has_value());
    const PassUploadDates::Upload failed = start(dates, pass, QStringLiteral("b/Work.ics"));
    EXPECT_FALSE(dates.Answered(failed, End::Failed, kFailedDate).date.has_value());
    const std::vector<PassUploadDates::Settled> settled = dates.EndPass(pass, kFailedDate);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].file, kFile);
    EXPECT_EQ(settled[0].date.date, kFailedDate);
    EXPECT_FALSE(dates.Awaits(kFolder, kFile));
    EXPECT_EQ(dates.PassesKept(), 0);
}

// Pass 1 handed over the calendar's upload to a/Work.ics, which has not answered, and could not start the one to
// b/Work.ics (another program held its lock): it dates nothing. Pass 2 uploads b/Work.ics and holds back its upload
// of a/Work.ics. Pass 1's upload counts for pass 2 only when it is the last one handed over for that file and was
// made from a copy of the same file (device, inode, size, time): then its answer dates the calendar for pass 2.
// Otherwise pass 2 did not start every upload either, and the calendar stays due.
TEST(PassUploadDates, AnEarlierUploadOfTheSameFileCountsForALaterPass)
{
    const struct
    {
        const char* name;
        quint64 heldInode;      // the file pass 2 copied
        bool otherCalendarLast; // another calendar's upload of that remote file was handed over after pass 1's
        bool counts;
    } cases[] = {
        {"a copy of the same file", 11, false, true},
        {"a copy of a file renamed over the calendar", 12, false, false},
        {"another calendar writes that file last", 11, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PassUploadDates dates;
        const PassUploadDates::Pass first = dates.BeginPass();
        const PassUploadDates::Upload earlier = start(dates, first, QStringLiteral("a/Work.ics"));
        dates.NotStarted(first, kFolder, kFile);
        PassUploadDates::Upload other = 0;
        if (c.otherCalendarLast)
            other = dates.Started(first, kFolder, QStringLiteral("Home.ics"), QStringLiteral("a/Work.ics"), 4000, true,
                                  fileAt(30));
        dates.EndPass(first, kFailedDate);

        const PassUploadDates::Pass second = dates.BeginPass();
        const PassUploadDates::Upload own = start(dates, second, QStringLiteral("b/Work.ics"), c.heldInode);
        EXPECT_EQ(dates.HeldBack(second, kFolder, kFile, QStringLiteral("a/Work.ics"), fileAt(c.heldInode)), c.counts);
        dates.EndPass(second, kFailedDate);

        const PassUploadDates::Answer ownAnswer = dates.Answered(own, End::Succeeded, kFailedDate);
        EXPECT_FALSE(ownAnswer.date.has_value());
        EXPECT_EQ(ownAnswer.passAnswered, !c.counts);
        dates.Answered(other, End::Succeeded, kFailedDate);
        const PassUploadDates::Answer answer = dates.Answered(earlier, End::Succeeded, kFailedDate);
        ASSERT_EQ(answer.date.has_value(), c.counts);
        if (c.counts) {
            EXPECT_EQ(answer.date->date, 5000);
            ASSERT_TRUE(answer.date->delivered.has_value());
            EXPECT_TRUE(*answer.date->delivered == fileAt(11));
        }
        EXPECT_EQ(dates.PassesKept(), 0);
    }
}

// Pass 1's upload to a/ failed; pass 2 started after that failure: it uploads a/ again and counts pass 1's waiting
// upload to b/ (the same copy) as its own. When b/ answers, pass 1 settles with the failure and pass 2 with its copy
// time: the newer pass's date stands, since the failure came before it started.
TEST(PassUploadDates, OneAnswerSettlingTwoPassesGivesTheNewerPasssDate)
{
    PassUploadDates dates;
    const PassUploadDates::Pass first = dates.BeginPass();
    const PassUploadDates::Upload a1 = start(dates, first, QStringLiteral("a/Work.ics"));
    const PassUploadDates::Upload b1 = start(dates, first, QStringLiteral("b/Work.ics"));
    dates.EndPass(first, kFailedDate);
    EXPECT_FALSE(dates.Answered(a1, End::Failed, kFailedDate).date.has_value());

    const PassUploadDates::Pass second = dates.BeginPass();
    const PassUploadDates::Upload a2 = start(dates, second, QStringLiteral("a/Work.ics"));
    EXPECT_TRUE(dates.HeldBack(second, kFolder, kFile, QStringLiteral("b/Work.ics"), fileAt(11)));
    dates.EndPass(second, kFailedDate);
    EXPECT_FALSE(dates.Answered(a2, End::Succeeded, kFailedDate).date.has_value());

    const PassUploadDates::Answer answer = dates.Answered(b1, End::Succeeded, kFailedDate);
    ASSERT_TRUE(answer.date.has_value());
    EXPECT_EQ(answer.date->date, 5000);
    EXPECT_TRUE(answer.passAnswered);
    EXPECT_EQ(dates.PassesKept(), 0);
}

// Pass 1 uploads the calendar to a/ and b/; b/ answers at once, a/ not yet. Pass 2 finds a/ still written (pass 1's
// upload, the same copy, counts for it) and b/ free: it sends nothing to b/ only while pass 1's upload there stands
// for the same copy, succeeded, is the last one handed over for b/, and pass 1 still waits for the calendar. Then
// pass 2 is settled by a/'s answer with pass 1, and nothing of it waits any more.
TEST(PassUploadDates, AnUploadThatWroteTheSameCopyWholeCountsForALaterPassWhileTheEarlierWaits)
{
    enum class Since { Nothing, AnotherUploadHandedOver, EarlierPassSettled };
    const struct
    {
        const char* name;
        quint64 inode; // the file pass 2 copied
        End b1;
        Since since;
        bool counts;
    } cases[] = {
        {"the same copy, written whole", 11, End::Succeeded, Since::Nothing, true},
        {"a copy of another file", 12, End::Succeeded, Since::Nothing, false},
        {"the earlier upload failed", 11, End::Failed, Since::Nothing, false},
        {"the earlier upload was dropped", 11, End::Dropped, Since::Nothing, false},
        {"another calendar's upload of that file since", 11, End::Succeeded, Since::AnotherUploadHandedOver, false},
        {"the earlier pass no longer waits", 11, End::Succeeded, Since::EarlierPassSettled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PassUploadDates dates;
        const PassUploadDates::Pass first = dates.BeginPass();
        const PassUploadDates::Upload a1 = start(dates, first, QStringLiteral("a/Work.ics"));
        const PassUploadDates::Upload b1 = start(dates, first, QStringLiteral("b/Work.ics"));
        dates.EndPass(first, kFailedDate);
        dates.Answered(b1, c.b1, kFailedDate);
        if (c.since == Since::AnotherUploadHandedOver) {
            const PassUploadDates::Pass between = dates.BeginPass();
            const PassUploadDates::Upload other = dates.Started(between, kFolder, QStringLiteral("Home.ics"),
                                                                QStringLiteral("b/Work.ics"), 4000, true, fileAt(30));
            dates.EndPass(between, kFailedDate);
            dates.Answered(other, End::Succeeded, kFailedDate);
        }
        if (c.since == Since::EarlierPassSettled)
            EXPECT_TRUE(dates.Answered(a1, End::Succeeded, kFailedDate).date.has_value());

        const PassUploadDates::Pass second = dates.BeginPass();
        if (c.since != Since::EarlierPassSettled)
            dates.HeldBack(second, kFolder, kFile, QStringLiteral("a/Work.ics"), fileAt(c.inode));
        EXPECT_EQ(dates.Delivered(second, kFolder, kFile, QStringLiteral("b/Work.ics"), fileAt(c.inode)), c.counts);
        dates.EndPass(second, kFailedDate);
        if (!c.counts)
            continue;
        EXPECT_TRUE(dates.Awaits(kFolder, kFile));
        const PassUploadDates::Answer answer = dates.Answered(a1, End::Succeeded, kFailedDate);
        ASSERT_TRUE(answer.date.has_value());
        EXPECT_EQ(answer.date->date, 5000);
        EXPECT_TRUE(answer.passAnswered);
        EXPECT_FALSE(dates.Awaits(kFolder, kFile));
        EXPECT_EQ(dates.PassesKept(), 0);
        // No pass waits any more: a third pass sends b/ again.
        const PassUploadDates::Pass third = dates.BeginPass();
        EXPECT_FALSE(dates.Delivered(third, kFolder, kFile, QStringLiteral("b/Work.ics"), fileAt(11)));
    }
}

// Pass 1's uploads to a/ and b/ write one copy; b/ answers at once. An upload of that same copy to b/ is handed over
// again by pass 2 (which counts pass 1's upload to a/ as its own). When a/ answers, pass 1's uploads have all
// succeeded, but b/ is being rewritten: no copy time is given until that upload has answered or was dropped; then
// its failure leaves the failed-upload date, its success or its drop the copy time. An upload of another copy does
// not hold pass 1's date back (the calendar is due anyway, its file changed).
TEST(PassUploadDates, NoCopyTimeIsGivenWhileAnUploadOfThatCopyStillWrites)
{
    const struct
    {
        const char* name;
        quint64 inode; // the file pass 2's upload to b/ was copied from
        End b2;
        std::optional<double> atA;  // the date given when a/ answers
        std::optional<double> atB2; // the date given when pass 2's upload to b/ answers
    } cases[] = {
        {"the same copy, rewritten whole", 11, End::Succeeded, std::nullopt, 5000},
        {"the same copy, its rewrite failed", 11, End::Failed, std::nullopt, kFailedDate},
        {"the same copy, its rewrite dropped", 11, End::Dropped, std::nullopt, 5000},
        {"another copy", 12, End::Succeeded, 5000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PassUploadDates dates;
        const auto [a1, second] = secondPassAwaitingA(dates, c.inode);
        const PassUploadDates::Upload b2 = start(dates, second, QStringLiteral("b/Work.ics"), c.inode);
        dates.EndPass(second, kFailedDate);

        const PassUploadDates::Answer atA = dates.Answered(a1, End::Succeeded, kFailedDate);
        ASSERT_EQ(atA.date.has_value(), c.atA.has_value());
        if (c.atA)
            EXPECT_EQ(atA.date->date, *c.atA);
        EXPECT_TRUE(dates.Awaits(kFolder, kFile));
        const PassUploadDates::Answer atB2 = dates.Answered(b2, c.b2, kFailedDate);
        ASSERT_EQ(atB2.date.has_value(), c.atB2.has_value());
        if (c.atB2) {
            EXPECT_EQ(atB2.date->date, *c.atB2);
            EXPECT_EQ(atB2.date->delivered.has_value(), *c.atB2 == 5000);
        }
        EXPECT_FALSE(dates.Awaits(kFolder, kFile));
        EXPECT_EQ(dates.PassesKept(), 0);
    }
}

// As above, with pass 2 rewriting the same copy through several uploads: pass 1's copy time waits for every one of
// them that is of this calendar, and for none of another calendar's, though its copy was made from the same file.
TEST(PassUploadDates, ACopyTimeWaitsForEveryUploadOfThatCopyOfTheCalendarOnly)
{
    struct Rewrite
    {
        QString file;
        QString remoteFile;
        std::optional<double> date; // the date given when it answers, in this order
    };
    const struct
    {
        const char* name;
        std::vector<Rewrite> rewrites;
    } cases[] = {
        {"rewritten to two servers",
         {{kFile, QStringLiteral("b/Work.ics"), std::nullopt}, {kFile, QStringLiteral("c/Work.ics"), 5000}}},
        {"rewritten beside another calendar's upload of the same file",
         {{kFile, QStringLiteral("b/Work.ics"), 5000},
          {QStringLiteral("Home.ics"), QStringLiteral("c/Home.ics"), 5000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PassUploadDates dates;
        const auto [a1, second] = secondPassAwaitingA(dates, 11);
        std::vector<PassUploadDates::Upload> rewrites;
        for (const Rewrite& rewrite : c.rewrites)
            rewrites.push_back(
                dates.Started(second, kFolder, rewrite.file, rewrite.remoteFile, 5000, true, fileAt(11)));
        dates.EndPass(second, kFailedDate);

        EXPECT_FALSE(dates.Answered(a1, End::Succeeded, kFailedDate).date.has_value());
        for (size_t i = 0; i < rewrites.size(); ++i) {
            SCOPED_TRACE(c.rewrites[i].remoteFile.toStdString());
            const PassUploadDates::Answer answer = dates.Answered(rewrites[i], End::Succeeded, kFailedDate);
            ASSERT_EQ(answer.date.has_value(), c.rewrites[i].date.has_value());
            if (c.rewrites[i].date)
                EXPECT_EQ(answer.date->date, *c.rewrites[i].date);
        }
        EXPECT_EQ(dates.PassesKept(), 0);
    }
}

// A Local-mode copy that fails in a later pass counts against the account of an earlier pass still waiting.
TEST(PassUploadDates, ALocalCopyFailedLaterCountsForAnEarlierPassStillWaiting)
{
    PassUploadDates dates;
    const PassUploadDates::Pass first = dates.BeginPass();
    const PassUploadDates::Upload upload = start(dates, first, QStringLiteral("a/Work.ics"));
    dates.EndPass(first, kFailedDate);
    const PassUploadDates::Pass second = dates.BeginPass();
    dates.Failed(kFolder, kFile);
    dates.EndPass(second, kFailedDate);
    const PassUploadDates::Answer answer = dates.Answered(upload, End::Succeeded, kFailedDate);
    ASSERT_TRUE(answer.date.has_value());
    EXPECT_EQ(answer.date->date, kFailedDate);
    EXPECT_FALSE(answer.date->delivered.has_value());
}

} // namespace
