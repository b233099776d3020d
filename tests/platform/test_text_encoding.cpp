/*
 * Checks that the offered encodings are valid, that four of them turn the same characters into
 * their own bytes and back, and that encodings are equal when their names differ only in case.
 */
#include "platform/text/text_encoding.h"

#include <gtest/gtest.h>

using platform::TextEncoding;

TEST(TextEncoding, EveryOfferedEncodingIsValid)
{
    for (const TextEncoding& e : TextEncoding::Offered()) {
        SCOPED_TRACE(e.name().toStdString());
        EXPECT_TRUE(e.isValid());
    }
    EXPECT_FALSE(TextEncoding().isValid());
    EXPECT_FALSE(TextEncoding("no-such-encoding").isValid());
}

TEST(TextEncoding, EncodesAndDecodesTheSameCharactersDifferently)
{
    struct Case
    {
        TextEncoding encoding;
        QByteArray eAcute;
        QByteArray euro;
    };
    // Latin-1 has no euro sign, so encoding it gives "?". That loses the character, which is why
    // only the e acute is decoded back below.
    const Case cases[] = {
        {TextEncoding::IsoLatin1(), "\xE9", "?"},
        {TextEncoding::WindowsLatin1(), "\xE9", "\x80"},
        {TextEncoding::MacRoman(), "\x8E", "\xDB"},
        {TextEncoding::UTF8(), "\xC3\xA9", "\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding.name().toStdString());
        EXPECT_EQ(c.encoding.encode(QString::fromUtf8("\xC3\xA9")), c.eAcute);
        EXPECT_EQ(c.encoding.encode(QString::fromUtf8("\xE2\x82\xAC")), c.euro);
        EXPECT_EQ(c.encoding.decode(c.eAcute), QString::fromUtf8("\xC3\xA9"));
        // ASCII, including the CR LF pair, must come through unchanged in all four encodings.
        EXPECT_EQ(c.encoding.decode("PASS x\r\n"), "PASS x\r\n");
    }
}

TEST(TextEncoding, ComparesNamesIgnoringCase)
{
    EXPECT_EQ(TextEncoding("utf-8"), TextEncoding::UTF8());
    EXPECT_FALSE(TextEncoding::MacRoman() == TextEncoding::IsoLatin1());
}
