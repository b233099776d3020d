// The version page's arithmetic: the published version as a single-precision number, compared with the
// running one.
#include "app/startup/app_open.h"
#include "app/startup/globals.h"
#include "app/web/version_page.h"

#include <gtest/gtest.h>

using namespace orrimo;

TEST(VersionPage, NewerThanRunning203Table)
{
    Globals::versionnum = VersionNumber({2, 0, 3});
    const std::pair<const char*, bool> cases[] = {
        {"2.0.3", false},   {"2.0.03", false}, {"2.0.4", true},     {"2.1", true},       {"2.0.100", true},
        {"2.0.2", false},   {"1.9.99", false}, {"3", true},         {"v2.1.0", false},   {"", false},
        {"2.0.3\r", false}, {"2.1.0\r", true}, {"2.0.3.9", false},  {"2.0.3abc", false}, {"2.0.4 beta", true},
        {"x.9.9", false},   {"2.0.", false},   {"02.00.03", false},
    };
    for (const auto& [line, newer] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(IsNewerThanRunning(VersionPage(QString::fromLatin1(line))), newer);
    }
}

TEST(VersionPage, NumbersRoundOnceEachStepInSinglePrecision)
{
    EXPECT_EQ(PublishedVersionNumber(QStringLiteral("2.0.100")), PublishedVersionNumber(QStringLiteral("2.1.0")));
    EXPECT_EQ(PublishedVersionNumber(QStringLiteral("2.1")), 201.0f);
    EXPECT_EQ(PublishedVersionNumber(QStringLiteral("2.0.3")), float(double(200.0f) + 3.0 / 100.0));
    // The running version's number is made in the same way, so equal versions are never newer.
    for (int patch = 0; patch < 100; ++patch) {
        SCOPED_TRACE(patch);
        EXPECT_EQ(PublishedVersionNumber(QStringLiteral("7.3.%1").arg(patch)), VersionNumber({7, 3, patch}));
    }
}

TEST(VersionPage, LinesAreSplitAtEveryLineFeed)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"2.1.0\nnews\n", {"2.1.0", "news", ""}},         {"2.1.0", {"2.1.0"}},   {"", {""}},
        {"2.1.0\r\nnews\r\n", {"2.1.0\r", "news\r", ""}}, {"\n\n", {"", "", ""}},
    };
    for (const auto& [text, lines] : cases) {
        SCOPED_TRACE(text);
        const VersionPage page(QString::fromLatin1(text));
        EXPECT_EQ(page.lines, lines);
        EXPECT_EQ(page.firstLine(), lines.first());
    }
}
