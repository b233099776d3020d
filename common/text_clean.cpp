/*
 * Filters out control characters first, so that the trim also reaches spaces they enclosed.
 */
#include "common/text_clean.h"

QString RemoveSCT(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() > 31)
            out += c;
    }
    return out;
}

QString RemoveSC(const QString& text)
{
    QString out = RemoveSCT(text);
    qsizetype start = 0;
    qsizetype end = out.size();
    // On all spaces start reaches end, leaving an empty text.
    while (start < end && out[start] == u' ')
        ++start;
    while (end > start && out[end - 1] == u' ')
        --end;
    return out.mid(start, end - start);
}
