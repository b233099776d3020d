/*
 * Converts between numbers and the texts kept in the store, without depending on the locale.
 * Reading is lenient: NumberOf takes what number it can from the start of a text, and ToInteger
 * then narrows it to an int.
 */
#include "plist/value_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace plisttext {

QString IntegerText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("0");
    const double rounded = std::round(value);
    // The limits lie just inside the 64-bit range, about 9.223e18, because casting a double
    // outside it is undefined.
    if (rounded >= 9.2e18)
        return QString::number(std::numeric_limits<qint64>::max());
    if (rounded <= -9.2e18)
        return QString::number(std::numeric_limits<qint64>::min());
    return QString::number(static_cast<qint64>(rounded));
}

QString RealText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

double NumberOf(QStringView text)
{
    char buffer[80];
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    int n = 0;
    auto take = [&](char c) {
        // Characters beyond 79 are consumed but not kept, which bounds the buffer.
        if (n < static_cast<int>(sizeof buffer) - 1)
            buffer[n++] = c;
        ++i;
    };
    bool negative = false;
    // The sign stays out of the buffer because from_chars does not accept a leading "+".
    if (i < size && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i] == u'-', ++i;
    int digits = 0;
    while (i < size && text[i].isDigit() && text[i].unicode() < 128)
        take(static_cast<char>(text[i].unicode())), ++digits;
    if (i < size && text[i] == u'.') {
        take('.');
        while (i < size && text[i].unicode() >= u'0' && text[i].unicode() <= u'9')
            take(static_cast<char>(text[i].unicode())), ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < size && (text[i] == u'e' || text[i] == u'E')) {
        // Looks ahead before taking the "e": "1.5e3" gives 1500, while "2em" stops at 2.
        qsizetype j = i + 1;
        if (j < size && (text[j] == u'-' || text[j] == u'+'))
            ++j;
        if (j < size && text[j].unicode() >= u'0' && text[j].unicode() <= u'9') {
            take('e');
            if (text[i] == u'-' || text[i] == u'+')
                take(static_cast<char>(text[i].unicode()));
            while (i < size && text[i].unicode() >= u'0' && text[i].unicode() <= u'9')
                take(static_cast<char>(text[i].unicode()));
        }
    }
    double value = 0;
    // A number outside the range of double leaves value untouched, so "1e999" gives 0.
    std::from_chars(buffer, buffer + n, value);
    return negative ? -value : value;
}

int ToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // Clamped before the cast, which is undefined for values an int cannot hold.
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace plisttext
