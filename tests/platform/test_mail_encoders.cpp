// Base64 and quoted-printable encoders: known vectors, line limits, and a decode round trip.
#include "platform/mail/encoders.h"

#include <QList>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using platform::EncodeBase64;
using platform::EncodeQuotedPrintable;

namespace {

// Strict decoder of RFC 2045 quoted-printable, independent of the encoder: fails on anything malformed.
bool decodeQP(const QByteArray& in, QByteArray& out)
{
    out.clear();
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '=') {
            if (in.mid(i + 1, 2) == "\r\n") {
                i += 2;
                continue;
            }
            bool ok = false;
            const int v = in.mid(i + 1, 2).toInt(&ok, 16);
            if (!ok || in.mid(i + 1, 2) != in.mid(i + 1, 2).toUpper())
                return false;
            out += static_cast<char>(v);
            i += 2;
        } else if (c == '\r') {
            if (in.mid(i, 2) != "\r\n" || (i > 0 && (in[i - 1] == ' ' || in[i - 1] == '\t')))
                return false;
            out += "\r\n";
            ++i;
        } else if (c == '\n' || static_cast<unsigned char>(c) > 126 ||
                   (static_cast<unsigned char>(c) < 32 && c != '\t')) {
            return false;
        } else {
            out += c;
        }
    }
    return !(out.endsWith(' ') && in.endsWith(' '));
}

int longestLine(const QByteArray& text)
{
    int longest = 0;
    for (const QByteArray& line : text.split('\n'))
        longest = std::max<int>(longest, static_cast<int>(line.size() - (line.endsWith('\r') ? 1 : 0)));
    return longest;
}

} // namespace

TEST(MailEncoders, Base64KnownVectorsAndLineWidth)
{
    struct Case
    {
        QByteArray in;
        int width;
        QByteArray out;
    };
    const QList<Case> cases = {
        {"", 76, ""},
        {"f", 76, "Zg=="},
        {"fo", 76, "Zm8="},
        {"foo", 76, "Zm9v"},
        {"foobar", 76, "Zm9vYmFy"},
        {QByteArray("\0\xff\xfe", 3), 76, "AP/+"},
        {"foobar", 4, "Zm9v\r\nYmFy"},
        {"foobarx", 4, "Zm9v\r\nYmFy\r\neA=="},
        {"foobar", 0, "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString() + " width " + std::to_string(c.width));
        EXPECT_EQ(EncodeBase64(c.in, c.width), c.out);
    }
    // 49 bytes (the longest mail subject) stay on one line of 68 characters.
    const QByteArray subject = EncodeBase64(QByteArray(49, '\xE9'), 76);
    EXPECT_EQ(subject.size(), 68);
    EXPECT_FALSE(subject.contains('\n'));
    QByteArray longer = EncodeBase64(QByteArray(200, 'x'), 76);
    EXPECT_EQ(longestLine(longer), 76);
    EXPECT_EQ(QByteArray::fromBase64(longer.replace("\r\n", "")), QByteArray(200, 'x'));
}

TEST(MailEncoders, QuotedPrintableCases)
{
    struct Case
    {
        QByteArray in;
        QByteArray out;
    };
    const QList<Case> cases = {
        {"", ""},
        {"plain text", "plain text"},
        {"a=b", "a=3Db"},
        {"caf\xE9 \x80", "caf=E9 =80"},
        {"end ", "end=20"},
        {"tab\t", "tab=09"},
        {"a \r\nb", "a=20\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"lone\nLF and\rCR", "lone=0ALF and=0DCR"},
        {"<a href=\"x\">", "<a href=3D\"x\">"},
        {QByteArray(76, 'x'), QByteArray(76, 'x')},
        {QByteArray(77, 'x'), QByteArray(75, 'x') + "=\r\n" + QByteArray(2, 'x')},
        // An escape is never cut by a soft break.
        {QByteArray(74, 'x') + "\xE9", QByteArray(74, 'x') + "=\r\n=E9"},
        {QByteArray(73, 'x') + "\xE9", QByteArray(73, 'x') + "=E9"},
        // A blank that lands at the end of a line before a soft break stays literal: "=" follows it.
        {QByteArray(74, 'x') + " yy", QByteArray(74, 'x') + " =\r\nyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(EncodeQuotedPrintable(c.in), c.out);
    }
}

TEST(MailEncoders, QuotedPrintableRoundTripsAnyBytesWithinLineLimit)
{
    QRandomGenerator rng(20261217);
    for (int round = 0; round < 200; ++round) {
        QByteArray in;
        const int size = static_cast<int>(rng.bounded(600));
        for (int i = 0; i < size; ++i) {
            // Mostly text, with blanks, line breaks and high bytes mixed in.
            const quint32 pick = rng.bounded(10);
            if (pick < 6)
                in += static_cast<char>('a' + rng.bounded(26));
            else if (pick == 6)
                in += ' ';
            else if (pick == 7)
                in += "\r\n";
            else
                in += static_cast<char>(rng.bounded(256));
        }
        SCOPED_TRACE(in.toHex().toStdString());
        const QByteArray encoded = EncodeQuotedPrintable(in);
        EXPECT_LE(longestLine(encoded), 76);
        QByteArray decoded;
        ASSERT_TRUE(decodeQP(encoded, decoded));
        // A CR LF of the input comes back as CR LF; every other byte comes back as it was.
        EXPECT_EQ(decoded, in);
    }
}
