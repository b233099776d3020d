/*
 * Cuts texts at separators and reads the number at the start of a text, for callers that accept
 * loosely written input. The number readers share skipBlanks, stop at the first character that
 * does not fit, and report a missing number as 0, so a caller who must tell it from a real zero
 * has to look at the text itself, as IsIP does.
 */
#include "platform/http/http_module.h"

#include <QStringList>
#include <limits>

namespace platform::HTTPModule {

QString GetAfter(const QString& text, const QString& separator)
{
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? QString() : text.mid(at + separator.size());
}

QString GetBefore(const QString& text, const QString& separator)
{
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? QString() : text.left(at);
}

QString Unquote(const QString& text)
{
    if (text.isEmpty() || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return text;
    // A lone quote is both first and last character, with nothing between.
    if (text.size() == 1)
        return QString();
    return text.mid(1, text.size() - 2);
}

bool IsIP(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // LeadingNumber gives 0 for "x" as well as for "0", so the text decides; "00" is refused
        // too.
        if (LeadingNumber(part) == 0 && part != QLatin1String("0"))
            return false;
    }
    return true;
}

namespace {

qsizetype skipBlanks(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    return i;
}

} // namespace

qint64 LeadingNumber(QStringView text)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (qsizetype i = skipBlanks(text); i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        const int digit = c.unicode() - '0';
        // Tests before multiplying, so the product cannot overflow: after 922337203685477580 a
        // digit 7 still fits exactly, an 8 returns the maximum.
        if (value > (kMax - digit) / 10)
            return kMax;
        value = value * 10 + digit;
    }
    return value;
}

qint64 LeadingHexNumber(QStringView text)
{
    qint64 value = 0;
    for (qsizetype i = skipBlanks(text); i < text.size(); ++i) {
        // isDigit also accepts digits of other scripts, hence the limit to codes below 128.
        const int digit = QChar(text[i]).isDigit() && text[i].unicode() < 128            ? text[i].unicode() - '0'
                          : (text[i] >= QLatin1Char('a') && text[i] <= QLatin1Char('f')) ? text[i].unicode() - 'a' + 10
                          : (text[i] >= QLatin1Char('A') && text[i] <= QLatin1Char('F')) ? text[i].unicode() - 'A' + 10
                                                                                         : -1;
        if (digit < 0)
            break;
        // A value of at most 2^58 times 16 plus 15 still fits in qint64.
        if (value > (qint64(1) << 58))
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

double LeadingReal(QStringView text)
{
    qsizetype i = skipBlanks(text);
    const qsizetype start = i;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
        ++i;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
            ++i;
    }
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace platform::HTTPModule
