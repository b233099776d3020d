// The time an upload copy stands for, on real files: a calendar's time may be stored as its upload date only when
// the copy holds every write that time covers.
#include "common/timed_upload_copy.h"

#include "support/file_time.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::FileTimeStamp;

namespace {

class TimedCopy : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString source() const { return dir.filePath("Work.ics"); }
    QString copies() const { return dir.filePath("copies"); }
    void SetUp() override
    {
        QFile f(source());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    }
};

} // namespace

TEST_F(TimedCopy, AFileLastWrittenInAnEarlierSecondIsSettled)
{
    const qint64 past = platform::FileClockSeconds() - 100;
    ASSERT_TRUE(testsupport::setModificationStamp(source(), past, 250000000));
    const TimedUploadCopy timed = MakeTimedUploadCopy(source(), "Work", copies());
    ASSERT_TRUE(timed.copy.ok) << timed.copy.error.toStdString();
    EXPECT_EQ(timed.fileTime, past);
    EXPECT_TRUE(timed.timeSettled);
}

// A file written in the second its copy is made may be written again within that second: the whole-second time
// would not tell the two writes apart, so the time is not to be stored. (A file dated ahead of the clock is the
// same case, for longer.)
TEST_F(TimedCopy, AFileOfTheCurrentSecondOrLaterIsNotSettled)
{
    const qint64 future = platform::FileClockSeconds() + 100;
    ASSERT_TRUE(testsupport::setModificationStamp(source(), future, 0));
    TimedUploadCopy timed = MakeTimedUploadCopy(source(), "Work", copies());
    ASSERT_TRUE(timed.copy.ok);
    EXPECT_EQ(timed.fileTime, future);
    EXPECT_FALSE(timed.timeSettled);

    // The current second itself: tried until the clock stays within one second across the copy.
    bool checked = false;
    for (int attempt = 0; attempt < 100 && !checked; ++attempt) {
        const qint64 second = platform::FileClockSeconds();
        ASSERT_TRUE(testsupport::setModificationStamp(source(), second, 0));
        timed = MakeTimedUploadCopy(source(), "Work", copies());
        if (platform::FileClockSeconds() != second)
            continue;
        checked = true;
        ASSERT_TRUE(timed.copy.ok);
        EXPECT_EQ(timed.fileTime, second);
        EXPECT_FALSE(timed.timeSettled);
    }
    EXPECT_TRUE(checked);
}

TEST_F(TimedCopy, NothingIsSettledWithoutACopy)
{
    const qint64 past = platform::FileClockSeconds() - 100;
    ASSERT_TRUE(testsupport::setModificationStamp(source(), past, 0));
    const TimedUploadCopy timed = MakeTimedUploadCopy(source(), "a/b", copies()); // not a file name
    EXPECT_FALSE(timed.copy.ok);
    EXPECT_FALSE(timed.timeSettled);
}

TEST(CopyTimeSettled, OnlyAnUnchangedTimeOfAPastSecond)
{
    const qint64 clock = 1700000000;
    const struct
    {
        const char* name;
        FileTimeStamp before;
        FileTimeStamp after;
        bool settled;
    } cases[] = {
        {"unchanged, earlier second", {true, clock - 1, 999999999}, {true, clock - 1, 999999999}, true},
        {"written again within the same second", {true, clock - 1, 100}, {true, clock - 1, 200}, false},
        {"written again in a later second", {true, clock - 2, 100}, {true, clock - 1, 100}, false},
        {"the clock's own second", {true, clock, 0}, {true, clock, 0}, false},
        {"ahead of the clock", {true, clock + 5, 0}, {true, clock + 5, 0}, false},
        {"gone after the copy", {true, clock - 1, 0}, {}, false},
        {"never there", {}, {}, false},
        {"before 1970", {true, -10, 500}, {true, -10, 500}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CopyTimeSettled(c.before, c.after, clock), c.settled);
    }
}
