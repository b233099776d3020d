/*
 * Scans text up to the first character that could split a command.
 */
#include "ftp/safe_names.h"

bool HasLineBreakOrNul(const QString& text)
{
    for (const QChar c : text) {
        if (c == '\r' || c == '\n' || c.unicode() == 0)
            return true;
    }
    return false;
}
