#pragma once
// Two texts for one message line, so that neither hides the other: the first, then the second as a sentence of
// its own. Either alone when the other is empty.
#include <QString>

namespace orrimo {

inline QString JoinMessages(const QString& first, const QString& second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    const QChar last = first.back();
    const bool ended = last == u'.' || last == u'!' || last == u'?';
    return first + (ended ? QStringLiteral(" ") : QStringLiteral(". ")) + second;
}

} // namespace orrimo
