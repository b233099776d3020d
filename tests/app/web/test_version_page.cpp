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

// However long the page or its first line, the update check reads 4 KiB of it and 64 characters of line 1.
TEST(VersionPage, HugePageAndFirstLineAreBounded)
{
    struct Case
    {
        const char* name;
        QByteArray page;
        QString firstLine;
        qsizetype lines;
    };
    const QByteArray a64(64, 'A');
    const Case cases[] = {
        {"first line of 1 MiB", "9" + QByteArray(1024 * 1024, 'A') + "\nnews\n", "9" + QString(63, u'A'), 1},
        {"first line of 64", a64 + "\nnews", QString::fromLatin1(a64), 2},
        {"short first line, endless news", "2.1.0\n" + QByteArray(1024 * 1024, '\n'), "2.1.0",
         kVersionPageBytes - 6 + 2},
        {"character cut at 4 KiB", "1\n" + QByteArray(kVersionPageBytes - 3, 'n') + "\xc3\xa9" + "tail", "1", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = VersionPageText(c.page);
        EXPECT_LE(text.toUtf8().size(), kVersionPageBytes);
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
        const VersionPage page(text);
        EXPECT_EQ(page.firstLine(), c.firstLine);
        EXPECT_EQ(page.lines.size(), c.lines);
        // A text handed over directly is bounded in the same way.
        EXPECT_EQ(VersionPage(QString::fromUtf8(c.page)).firstLine(), c.firstLine);
    }
}
