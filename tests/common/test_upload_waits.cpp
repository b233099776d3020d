// The date a calendar's uploads leave once the last of them has answered, and the file recorded as delivered with
// it: only uploads that all succeeded, from copies of one file at one time that may be stored, deliver a file.
#include "common/upload_waits.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

const QString kFolder = QStringLiteral("/cals/");
const QString kFile = QStringLiteral("Work.ics");
constexpr double kFailedDate = -1000;

// The file at one of two inodes of one folder, with a modification time within second 5000.
platform::FileIdentity fileAt(quint64 inode, long nanoseconds)
{
    platform::FileIdentity file;
    file.exists = true;
    file.device = 7;
    file.inode = inode;
    file.size = 40;
    file.time.exists = true;
    file.time.seconds = 5000;
    file.time.nanoseconds = nanoseconds;
    return file;
}

struct Upload
{
    double copyTime;
    bool timeSettled;
    platform::FileIdentity source;
    bool ok;
};

TEST(CalendarUploadWaits, TheLastAnswerGivesTheDateAndTheDeliveredFile)
{
    const platform::FileIdentity first = fileAt(11, 100000000);
    const platform::FileIdentity renamed = fileAt(12, 700000000);
    const struct
    {
        const char* name;
        std::vector<Upload> uploads; // all expected, then answered in this order
        std::optional<double> date;
        std::optional<platform::FileIdentity> delivered;
    } cases[] = {
        {"one upload succeeded", {{5000, true, first, true}}, 5000, first},
        {"one upload failed", {{5000, true, first, false}}, kFailedDate, std::nullopt},
        {"two uploads of one copy succeeded", {{5000, true, first, true}, {5000, true, first, true}}, 5000, first},
        {"one of two uploads failed",
         {{5000, true, first, true}, {5000, true, first, false}},
         kFailedDate,
         std::nullopt},
        {"a copy whose time may not be stored", {{5000, false, first, true}}, std::nullopt, std::nullopt},
        {"copies of two times", {{5000, true, first, true}, {4000, true, first, true}}, std::nullopt, std::nullopt},
        // A file renamed over the calendar within the second: the servers hold different files of one time.
        {"copies of two files of one second",
         {{5000, true, first, true}, {5000, true, renamed, true}},
         std::nullopt,
         std::nullopt},
        {"copies of two files of one second, one failed",
         {{5000, true, first, true}, {5000, true, renamed, false}},
         kFailedDate,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarUploadWaits waits;
        for (const Upload& u : c.uploads)
            waits.Expect(kFolder, kFile, u.copyTime, u.timeSettled, u.source);
        EXPECT_TRUE(waits.Awaits(kFolder, kFile, false));
        std::optional<CalendarUploadsAnswered> last;
        for (size_t i = 0; i < c.uploads.size(); ++i) {
            last = waits.Answered(kFolder, kFile, c.uploads[i].ok, kFailedDate);
            if (i + 1 < c.uploads.size())
                EXPECT_FALSE(last.has_value()) << "answered before its last upload";
        }
        EXPECT_EQ(last.has_value(), c.date.has_value());
        if (last && c.date) {
            EXPECT_EQ(last->date, *c.date);
            EXPECT_EQ(last->delivered.has_value(), c.delivered.has_value());
            if (last->delivered && c.delivered)
                EXPECT_TRUE(*last->delivered == *c.delivered);
        }
        EXPECT_FALSE(waits.Awaits(kFolder, kFile, false));
    }
}

// A Local-mode copy that failed while uploads wait counts as one of their failures: no file is delivered.
TEST(CalendarUploadWaits, AFailedLocalCopyLeavesNoDeliveredFile)
{
    CalendarUploadWaits waits;
    waits.Expect(kFolder, kFile, 5000, true, fileAt(11, 0));
    EXPECT_TRUE(waits.Awaits(kFolder, kFile, true));
    const std::optional<CalendarUploadsAnswered> answered = waits.Answered(kFolder, kFile, true, kFailedDate);
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->date, kFailedDate);
    EXPECT_FALSE(answered->delivered.has_value());
}

} // namespace
