#include "ftp/safe_names.h"

bool IsSafeName(const QString& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    for (const QChar c : name) {
        if (c == '/' || c.unicode() < 32 || c.unicode() == 127)
            return false;
    }
    return true;
}

bool HasLineBreakOrNul(const QString& text)
{
    for (const QChar c : text) {
        if (c == '\r' || c == '\n' || c.unicode() == 0)
            return true;
    }
    return false;
}
