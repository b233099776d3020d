/*
 * Finds by hand how far the number at the start of a text reaches, then converts that part alone,
 * so what follows it is ignored: " -12.5kg" gives -12.5, and "1e5" gives 1.
 */
#include "common/leading_number.h"

#include <cmath>
#include <limits>

double LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            ++i;
            ++digits;
        }
    }
    // A lone sign or point has no digits and counts as 0.
    if (digits == 0)
        return 0.0;
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

int LeadingInteger(const QString& text)
{
    // Truncated towards zero (-3.9 gives -3) and range-checked before the cast, which is undefined
    // for a double outside int.
    const double value = std::trunc(LeadingNumber(text));
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(value);
}
