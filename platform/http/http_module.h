#pragma once
// Small text functions of the HTTP client and its cookies: cutting a text at a separator, dropping one pair of
// enclosing double quotes, recognising a dotted IPv4 address, and reading the number a text begins with.
#include <QString>
#include <QStringView>

namespace platform::HTTPModule {

// The text after the first occurrence of `separator`; empty when it does not occur.
QString GetAfter(const QString& text, const QString& separator);
// The text before the first occurrence of `separator`; empty when it does not occur.
QString GetBefore(const QString& text, const QString& separator);
// The text without its first and last character when both are a double quote; otherwise unchanged.
QString Unquote(const QString& text);
// True when the text has the shape of a dotted IPv4 address: four "."-separated parts, each beginning with a
// number, and a part whose number is 0 is exactly "0". No range check.
bool IsIP(const QString& text);

// The decimal number the text begins with (after leading blanks); 0 when it begins with none. Values beyond
// the 64-bit range stop at its maximum.
qint64 LeadingNumber(QStringView text);
// The same for a hexadecimal number; -1 when the value does not fit in 62 bits.
qint64 LeadingHexNumber(QStringView text);
// The decimal number with an optional fraction the text begins with; 0 when none.
double LeadingReal(QStringView text);

// Text equality of field names, attribute names and fixed words: letter case is ignored.
inline bool SameWord(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
inline bool BeginsWith(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace platform::HTTPModule
