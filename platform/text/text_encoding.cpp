/*
 * Converts between QString and bytes through Qt's converters, looked up by name on each call, and
 * reads UTF-8 mixed with stray bytes. The second job tries Qt's check on the whole input first and
 * only walks the bytes when that fails.
 */
#include "platform/text/text_encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

bool TextEncoding::isValid() const
{
    if (m_name.isEmpty())
        return false;
    const QByteArray name = m_name.toLatin1();
    return QStringEncoder(name.constData()).isValid() && QStringDecoder(name.constData()).isValid();
}

QByteArray TextEncoding::encode(const QString& text) const
{
    const QByteArray name = m_name.toLatin1();
    QStringEncoder encoder(name.constData());
    // An unknown or empty name falls back to Latin-1 rather than failing; isValid is how a caller
    // tells beforehand.
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

QString TextEncoding::decode(const QByteArray& bytes) const
{
    const QByteArray name = m_name.toLatin1();
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

namespace {

// The length of the valid UTF-8 sequence at `p` (fewer than `left` bytes remain from it), 0 when there is none.
int validSequenceLength(const unsigned char* p, qsizetype left)
{
    const unsigned char lead = p[0];
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong form
        else if (lead == 0xED)
            high = 0x9F; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // `left` counts the lead byte too and is compared first, so that p[1] and the bytes after it
    // are read only when they exist. E0 80 80 fails here, since after E0 the second byte must be
    // at least A0.
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

QString DecodeUtf8OrLatin1(const char* bytes, qsizetype size)
{
    if (QByteArrayView(bytes, size).isValidUtf8())
        return QString::fromUtf8(bytes, size);
    QString text;
    text.reserve(size);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    qsizetype i = 0;
    while (i < size) {
        qsizetype run = i; // plain ASCII and valid sequences are decoded together
        while (run < size) {
            if (p[run] < 0x80) {
                ++run;
                continue;
            }
            const int length = validSequenceLength(p + run, size - run);
            if (length == 0)
                break;
            run += length;
        }
        // For the bytes 63 61 66 E9 21 the run stops at E9, which needs three bytes where two are
        // left: "caf" is decoded, E9 becomes U+00E9, and the next round takes "!". Each round
        // consumes at least one byte, so the loop ends.
        text += QString::fromUtf8(bytes + i, run - i);
        if (run < size)
            text += QChar(char16_t(p[run++]));
        i = run;
    }
    return text;
}

} // namespace platform
