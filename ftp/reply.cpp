/*
 * Reads the text of server reply lines without touching a session. The free functions judge a
 * single line and give 0, -1, false or an empty text when it does not fit. ReplyLines alone keeps
 * state between calls, so it must be fed the lines in the order they arrive.
 */
#include "ftp/reply.h"

#include <QRegularExpression>
#include <QStringList>

namespace ftpreply {

int ReplyCode(const QString& line)
{
    qint64 value = 0;
    int digits = 0;
    for (const QChar c : line) {
        if (c == ' ' || !c.isDigit() || c.unicode() > 127)
            break;
        // Only nine digits are added up, so the value stays at most 999999999 and fits an int;
        // further digits are skipped.
        if (digits < 9)
            value = value * 10 + (c.unicode() - '0');
        ++digits;
    }
    return static_cast<int>(value);
}

namespace {

// The line begins with three digits (of ASCII).
bool beginsWithCode(const QString& line)
{
    if (line.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (line[i] < u'0' || line[i] > u'9')
            return false;
    return true;
}

} // namespace

bool IsCodeAlone(const QString& line)
{
    return line.size() == 3 && beginsWithCode(line);
}

bool IsOneLineReply(const QString& line)
{
    return beginsWithCode(line) && (line.size() == 3 || line[3] == ' ');
}

int PassivePort(const QString& line)
{
    const int open = line.indexOf('(');
    if (open < 0)
        return 0;
    const int close = line.indexOf(')', open + 1);
    if (close < 0)
        return 0;
    const QStringList fields = line.mid(open + 1, close - open - 1).split(',');
    if (fields.size() != 6)
        return 0;
    int values[6];
    for (int i = 0; i < 6; ++i) {
        const QString field = fields[i].trimmed();
        bool ok = false;
        const int v = field.toInt(&ok);
        // toInt accepts a sign, and "-0" would pass the range test, so signs are refused by
        // themselves.
        if (!ok || field.isEmpty() || v < 0 || v > 255 || field.startsWith('+') || field.startsWith('-'))
            return 0;
        values[i] = v;
    }
    // Last fields of 19 and 137 give 19 * 256 + 137 = 5001.
    const int port = values[4] * 256 + values[5];
    return port >= 1 && port <= 65535 ? port : 0;
}

QString QuotedPath(const QString& line)
{
    const int start = line.indexOf('"');
    if (start < 0)
        return {};
    QString path;
    for (int i = start + 1; i < line.size(); ++i) {
        if (line[i] == '"') {
            // Of two quotes in a row one is kept and both are passed; a single one ends the path.
            if (i + 1 < line.size() && line[i + 1] == '"') {
                path += '"';
                ++i;
                continue;
            }
            return path;
        }
        path += line[i];
    }
    return {};
}

qint64 SizeReply(const QString& line)
{
    const QStringList fields = line.split(' ');
    if (fields.size() != 2)
        return -1;
    bool ok = false;
    const qint64 size = fields.at(1).toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

qint64 AnnouncedSize(const QString& line)
{
    // At most 18 digits, so that a match fits a qint64.
    static const QRegularExpression announced(QStringLiteral("\\(([0-9]{1,18}) bytes\\)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = announced.match(line);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

int ReplyLines::Take(const QString& line)
{
    if (m_code.isEmpty()) {
        const bool opens = line.size() >= 4 && line[3] == '-' && beginsWithCode(line);
        if (!opens)
            return 0;
        m_code = line.left(3);
        m_first = line;
        m_lines = 1;
        return m_lines;
    }
    ++m_lines;
    // With 220 open, "220-More" and "2201" continue the reply, while "220" or "220 Ready" closes
    // it. Clearing m_code leaves m_first for FirstLine.
    if (line.startsWith(m_code) && (line.size() == 3 || line[3] == ' '))
        m_code.clear(); // the closing line
    return m_lines;
}

} // namespace ftpreply
