// Dates: local fields, total seconds and the text forms.
#include "platform/dates/date.h"
#include "support/qt_printers.h"
#include "support/time_zone.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformDates, TotalSecondsAreWholeSecondsRoundedDown)
{
    EXPECT_EQ(platform::TotalSeconds(QDateTime::fromMSecsSinceEpoch(1712345678999)), 1712345678);
    EXPECT_EQ(platform::TotalSeconds(QDateTime::fromMSecsSinceEpoch(-1)), -1);
    EXPECT_EQ(platform::TotalSeconds(QDateTime::fromMSecsSinceEpoch(-86400000)), -86400);
    EXPECT_EQ(platform::Date::FromTotalSeconds(-86400).TotalSeconds(), -86400);
    EXPECT_EQ(platform::Date::FromTotalSeconds(4102444800).TotalSeconds(), 4102444800); // past 2038
}

TEST(PlatformDates, TextUsesTheLocalFields)
{
    const platform::Date d = *platform::Date::FromLocalFields(2008, 5, 7, 9, 5, 3);
    EXPECT_EQ(platform::DateText(d), "2008-05-07T09:05:03Z");
    EXPECT_EQ(d.Hour(), 9);
    const platform::Date carried = *platform::Date::FromLocalFields(2008, 5, 7, 25, 0, 0);
    EXPECT_EQ(platform::DateText(carried), "2008-05-08T01:00:00Z");
}

TEST(PlatformDates, ParseMonthDayYear)
{
    struct Case
    {
        QString text;
        bool valid;
    };
    const Case cases[] = {{"5/7/2008", true},   {"12/31/1969", true}, {"2/29/2008", true}, {"2/29/2007", false},
                          {"13/1/2008", false}, {"//2008", false},    {"a/b/c", false},    {"5/7", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(platform::Date::ParseMonthDayYear(c.text).has_value(), c.valid);
    }
    EXPECT_EQ(platform::DateText(*platform::Date::ParseMonthDayYear("5/7/2008")), "2008-05-07T00:00:00Z");
}

// Zones with summer time, each with its offsets in winter and in summer, so that a machine without the zone's
// data (where TZ falls back to UTC) fails here instead of passing in UTC.
struct Zone
{
    const char* name;
    int winterOffset; // seconds east of UTC in mid-January
    int summerOffset; // and in mid-July
};
constexpr Zone kZones[] = {
    {"Europe/Paris", 3600, 7200},
    {"America/New_York", -18000, -14400},
    {"Australia/Lord_Howe", 39600, 37800}, // southern summer, half-hour change
    {"UTC", 0, 0},
};

TEST(PlatformDates, ZoneDataIsInstalled)
{
    for (const Zone& zone : kZones) {
        SCOPED_TRACE(zone.name);
        testsupport::ScopedTimeZone tz(zone.name);
        EXPECT_EQ(testsupport::LocalOffsetAtNoon(2024, 1, 15), zone.winterOffset) << "install the tzdata package";
        EXPECT_EQ(testsupport::LocalOffsetAtNoon(2024, 7, 15), zone.summerOffset) << "install the tzdata package";
    }
}

// A date made from its fields shows those fields again, also on the days the clock changes, in every zone; a time
// of day past its range moves to the next day first and then keeps its fields.
TEST(PlatformDates, FieldsComeBackOnTheDaysTheClockChanges)
{
    struct Case
    {
        int year, month, day, hour, minute, second;
        const char* text;
    };
    const Case cases[] = {
        {2024, 3, 31, 10, 0, 0, "2024-03-31T10:00:00Z"},  // Europe: summer time begins at 02:00
        {2024, 3, 31, 1, 59, 59, "2024-03-31T01:59:59Z"}, //   before the change
        {2024, 10, 27, 10, 0, 0, "2024-10-27T10:00:00Z"}, // Europe: summer time ends at 03:00
        {2024, 10, 27, 23, 59, 59, "2024-10-27T23:59:59Z"},
        {2024, 3, 10, 12, 0, 0, "2024-03-10T12:00:00Z"}, // United States
        {2024, 11, 3, 18, 30, 0, "2024-11-03T18:30:00Z"},
        {2024, 4, 7, 12, 0, 0, "2024-04-07T12:00:00Z"}, // Lord Howe Island, half an hour
        {2024, 10, 6, 12, 0, 0, "2024-10-06T12:00:00Z"},
        {2024, 3, 30, 34, 0, 0, "2024-03-31T10:00:00Z"}, // carried into the day of the change
        {2024, 6, 1, 0, 0, 0, "2024-06-01T00:00:00Z"},
    };
    for (const Zone& zone : kZones) {
        testsupport::ScopedTimeZone tz(zone.name);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone.name) + " " + c.text);
            const std::optional<platform::Date> d =
                platform::Date::FromLocalFields(c.year, c.month, c.day, c.hour, c.minute, c.second);
            ASSERT_TRUE(d.has_value());
            EXPECT_EQ(platform::DateText(*d), c.text);
            EXPECT_EQ(platform::DateText(platform::Date::FromTotalSeconds(d->TotalSeconds())), c.text);
        }
    }
}

TEST(PlatformDates, ATimeTheClockSkipsLandsAfterTheGap)
{
    testsupport::ScopedTimeZone tz("Europe/Paris");
    ASSERT_EQ(testsupport::LocalOffsetAtNoon(2024, 7, 15), 7200) << "install the tzdata package";
    const std::optional<platform::Date> d = platform::Date::FromLocalFields(2024, 3, 31, 2, 30, 0);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(platform::DateText(*d), "2024-03-31T03:30:00Z");
    EXPECT_EQ(platform::DateText(*platform::Date::ParseMonthDayYear("3/31/2024")), "2024-03-31T00:00:00Z");
}

} // namespace
