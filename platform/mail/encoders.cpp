/*
 * Encodes bytes as Base64 or quoted-printable text with limited line lengths. The quoted-printable
 * encoder walks the input once and hands each literal or escape to appendUnit, which tracks the
 * column and places the soft breaks.
 */
#include "platform/mail/encoders.h"

namespace platform {

QByteArray EncodeBase64(const QByteArray& data, int lineWidth)
{
    const QByteArray flat = data.toBase64();
    // Also keeps a width of 0 from reaching the division below.
    if (lineWidth <= 0 || flat.size() <= lineWidth)
        return flat;
    QByteArray out;
    out.reserve(flat.size() + flat.size() / lineWidth * 2);
    // 100 bytes give 136 characters, cut at width 76 into lines of 76 and 60.
    for (qsizetype i = 0; i < flat.size(); i += lineWidth) {
        if (i > 0)
            out += "\r\n";
        out += flat.mid(i, lineWidth);
    }
    return out;
}

namespace {

constexpr int kMaxLine = 76;
constexpr char kHex[] = "0123456789ABCDEF";

bool isLiteral(unsigned char c)
{
    return (c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t';
}

// Appends one encoded unit (a literal byte or an =XX escape) to `out`, inserting a soft break first when
// the unit would not fit on the current line together with a trailing "=".
void appendUnit(QByteArray& out, int& column, const char* unit, int width, bool lastOnLine)
{
    // One column stays free for a soft break's "=" unless the line ends here: 80 letters give 75
    // plus "=", then 5. An escape moves to the next line whole.
    const int room = lastOnLine ? kMaxLine : kMaxLine - 1;
    if (column + width > room) {
        out += "=\r\n";
        column = 0;
    }
    out.append(unit, width);
    column += width;
}

} // namespace

QByteArray EncodeQuotedPrintable(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size() * 3 / 2 + 16);
    int column = 0;
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Unsigned, so that bytes from 128 up index kHex correctly: 0xC3 becomes "=C3".
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '\r' && i + 1 < n && data[i + 1] == '\n') {
            out += "\r\n";
            column = 0;
            ++i;
            continue;
        }
        // The end of the data counts as a line end, so a final space becomes "=20".
        const bool atLineEnd = i + 1 == n || (data[i + 1] == '\r' && i + 2 < n && data[i + 2] == '\n');
        const bool blank = c == ' ' || c == '\t';
        if (isLiteral(c) && !(blank && atLineEnd)) {
            const char unit[1] = {static_cast<char>(c)};
            appendUnit(out, column, unit, 1, atLineEnd);
        } else {
            const char unit[3] = {'=', kHex[c >> 4], kHex[c & 15]};
            appendUnit(out, column, unit, 3, atLineEnd);
        }
    }
    return out;
}

} // namespace platform
