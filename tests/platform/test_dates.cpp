// Dates: local fields, total seconds and the text forms.
#include "platform/dates/date.h"
#include "support/qt_printers.h"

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

} // namespace
