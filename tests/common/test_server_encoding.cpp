// The server encoding chosen by a configuration's index; other indexes leave the session alone.
#include "common/server_encoding.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

// Stands in for an FTP session: only the one call the choice makes.
struct EncodingTaker
{
    QString name = QStringLiteral("ISO-8859-1");
    int calls = 0;
    void SetServerEncoding(const platform::TextEncoding& e)
    {
        name = e.name();
        ++calls;
    }
};

} // namespace

TEST(ServerEncoding, IndexChoosesTheEncodingOrLeavesTheSession)
{
    struct Case
    {
        int index;
        QString name;
        int calls;
    };
    const QList<Case> cases = {
        {0, "ISO-8859-1", 1},  {1, "windows-1252", 1}, {2, "macintosh", 1},
        {-1, "ISO-8859-1", 0}, {3, "ISO-8859-1", 0},   {99, "ISO-8859-1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EncodingTaker session;
        SelectMethodTextEncoding(session, c.index);
        EXPECT_EQ(session.name, c.name);
        EXPECT_EQ(session.calls, c.calls);
    }
    // The chosen encodings really convert: "é" is one byte in each, and differs in Mac Roman.
    EXPECT_EQ(ServerEncodingForIndex(1)->encode(QStringLiteral("\u20ac")), QByteArray("\x80"));
    EXPECT_EQ(ServerEncodingForIndex(2)->encode(QStringLiteral("\u00e9")), QByteArray("\x8e"));
    EXPECT_EQ(ServerEncodingForIndex(0)->encode(QStringLiteral("\u00e9")), QByteArray("\xe9"));
}
