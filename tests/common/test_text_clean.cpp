// RemoveSC and RemoveSCT: characters below code 32 go, everything else stays; only RemoveSC trims.
#include "common/text_clean.h"

#include <QList>
#include <gtest/gtest.h>

TEST(TextClean, RemovesControlCharactersAndTrimsOnlyInRemoveSC)
{
    struct Case
    {
        QString in;
        QString sc;
        // Differs from sc only where spaces stand at either end of what is left after the removal.
        QString sct;
    };
    // A removed character leaves no gap, so "two\twords" closes up to "twowords". In " \t lead"
    // the tab goes and both spaces around it stay for RemoveSCT. The no-break space survives even
    // at the ends, which QString::trimmed() would strip, so that call cannot replace the trimming
    // here.
    const QList<Case> cases = {
        {"", "", ""},
        {"\r\n\t\x01\x1f", "", ""},
        {"two\twords", "twowords", "twowords"},
        {"line\r\nbreak", "linebreak", "linebreak"},
        {"  spaced  out  ", "spaced  out", "  spaced  out  "},
        {" \t lead", "lead", "  lead"},
        {QStringLiteral("del\x7f and caf\u00e9 \u20ac"), QStringLiteral("del\x7f and caf\u00e9 \u20ac"),
         QStringLiteral("del\x7f and caf\u00e9 \u20ac")},
        {QStringLiteral("\u00a0nbsp\u00a0"), QStringLiteral("\u00a0nbsp\u00a0"), QStringLiteral("\u00a0nbsp\u00a0")},
        {"Calendars\rhave\rbeen", "Calendarshavebeen", "Calendarshavebeen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(RemoveSC(c.in), c.sc);
        EXPECT_EQ(RemoveSCT(c.in), c.sct);
    }
}
