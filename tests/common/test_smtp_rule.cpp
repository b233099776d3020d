// The SMTP rule choice: first rule whose four patterns fit the address; blank fits anything; numbers
// compare as numbers; no fit gives 0.
#include "common/leading_number.h"
#include "common/smtp_rule.h"
#include "platform/mail/machine_address.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

// The four patterns go in address order, and every text is stored exactly as given, so a test can
// pass blanks, padding or trailing letters through to the matching.
SMTPRule rule(const QString& a, const QString& b, const QString& c, const QString& d, const QString& server)
{
    SMTPRule r;
    r.IP1 = a;
    r.IP2 = b;
    r.IP3 = c;
    r.IP4 = d;
    r.serverSMTP = server;
    return r;
}

} // namespace

TEST(SmtpRule, ChoosesTheFirstFittingRule)
{
    const QList<SMTPRule> home = {rule("192", "168", "2", "", "two"), rule("192", "168", "", "", "home")};
    const QList<SMTPRule> blankFirst = {rule("", " ", "", "  ", "any"), rule("10", "", "", "", "ten")};
    // Rule 1 wants 11 and is passed over for 10.0.0.5. Rule 3 is more specific than rule 2 but
    // comes later, so order decides, not the number of patterns filled in.
    const QList<SMTPRule> twoAndThree = {rule("11", "", "", "", "one"), rule("10", "", "", "", "two"),
                                         rule("10", "0", "", "", "three")};
    struct Case
    {
        const char* name;
        QList<SMTPRule> rules;
        QString address;
        // Position of the chosen rule counted from 1, which keeps 0 free for no fit.
        int expected;
    };
    // Pattern and address component are both read as leading numbers before they are compared:
    // "192abc" gives 192, and "x" or a component the address lacks gives 0. So the address "10"
    // fits 10, 0, 0, 0 but not 10, 7.
    const QList<Case> cases = {
        {"no rules", {}, "192.168.1.20", 0},
        {"prefix fits", home, "192.168.1.20", 2},
        {"first of two that fit", home, "192.168.2.20", 1},
        {"nothing fits", home, "10.0.0.1", 0},
        {"blank patterns fit any address", blankFirst, "10.1.2.3", 1},
        {"blank patterns fit the empty address", blankFirst, "", 1},
        {"rules 2 and 3 fit, 2 wins", twoAndThree, "10.0.0.5", 2},
        {"010 is 10", {rule("010", "", "", "", "x")}, "10.0.0.1", 1},
        {"1.0 is 1", {rule("", "", "", "1.0", "x")}, "10.0.0.1", 1},
        {"x reads as 0 and fits 0", {rule("", "x", "", "", "x")}, "10.0.0.1", 1},
        {"x does not fit 5", {rule("", "x", "", "", "x")}, "10.5.0.1", 0},
        {"missing components read as 0", {rule("10", "0", "0", "0", "x")}, "10", 1},
        {"missing component is not 7", {rule("10", "7", "", "", "x")}, "10", 0},
        {"empty address against numbers", {rule("1", "", "", "", "x")}, "", 0},
        {"pattern read as stored, not trimmed", {rule(" 192 ", "", "", "", "x")}, "192.168.1.1", 1},
        {"pattern with trailing text", {rule("192abc", "", "", "", "x")}, "192.0.0.1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseSMTPRule(c.rules, c.address), c.expected);
    }
}

TEST(SmtpRule, LeadingNumberReadsThePortAndPatternTexts)
{
    struct Case
    {
        QString in;
        double number;
        int integer;
    };
    // An exponent is not read, so "1e3" stops at 1. The integer drops the fraction, and a value
    // too large for int gives 0 instead of the nearest limit.
    const QList<Case> cases = {
        {"", 0, 0},
        {"587", 587, 587},
        {" 25 ", 25, 25},
        {"25abc", 25, 25},
        {"abc25", 0, 0},
        {"-3", -3, -3},
        {"+7", 7, 7},
        {"1.5", 1.5, 1},
        {".5", 0.5, 0},
        {"-", 0, 0},
        {"010", 10, 10},
        {"1e3", 1, 1},
        {"99999999999", 99999999999.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_DOUBLE_EQ(LeadingNumber(c.in), c.number);
        EXPECT_EQ(LeadingInteger(c.in), c.integer);
    }
}

TEST(SmtpRule, ThisMachinesChoiceReadsTheAddressOnlyWhenThereAreRules)
{
    int reads = 0;
    // The provider is shared by the whole program and holds a reference to the local counter, so
    // it has to be reset before this test returns.
    platform::SetMachineAddressProvider([&] {
        ++reads;
        return QStringLiteral("192.168.1.20");
    });
    EXPECT_EQ(chooseSMTPRuleForThisMachine({}), 0);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(chooseSMTPRuleForThisMachine({rule("192", "168", "2", "", "a"), rule("192", "168", "", "", "b")}), 2);
    // One read serves both rules; the address is not fetched again for the second.
    EXPECT_EQ(reads, 1);
    platform::SetMachineAddressProvider({});
}
