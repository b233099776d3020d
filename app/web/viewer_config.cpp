#include "app/web/viewer_config.h"

namespace orrimo {

namespace {

// One assignment of the shipped file: its name text, the TABs that follow it, and the default value.
struct Assignment
{
    const char* name;
    int tabs;
    const char* shippedValue;
    QString ViewerChoices::*chosen; // null: the fixed value "yes"
};

const Assignment kAssignments[] = {
    {"$default_view ", 3, "day", &ViewerChoices::defaultView},
    {"$language ", 4, "English", &ViewerChoices::language},
    {"$week_start_day ", 2, "Sunday", &ViewerChoices::weekStartDay},
    {"$week_length", 3, "7", &ViewerChoices::weekLength},
    {"$day_start ", 4, "0700", &ViewerChoices::dayStart},
    {"$day_end", 4, "2300", &ViewerChoices::dayEnd},
    {"$gridLength ", 3, "15", &ViewerChoices::gridLength},
    {"$charset", 4, "UTF-8", &ViewerChoices::charset},
    {"$timezone", 5, "", &ViewerChoices::timezone},
    {"$support_ical", 3, "no", nullptr},
};

QByteArray assignmentLine(const Assignment& a, const QByteArray& quotedValue)
{
    return QByteArray(a.name) + QByteArray(a.tabs, '\t') + "= '" + quotedValue + "';";
}

// The file's lines, each ended by LF whatever it ended with (an empty file is one empty line).
QByteArray withLineFeeds(const QByteArray& shipped)
{
    QByteArray text;
    text.reserve(shipped.size() + 1);
    qsizetype i = 0;
    do {
        qsizetype end = i;
        while (end < shipped.size() && shipped[end] != '\r' && shipped[end] != '\n')
            ++end;
        text += QByteArrayView(shipped).sliced(i, end - i);
        text += '\n';
        if (end < shipped.size() && shipped[end] == '\r' && end + 1 < shipped.size() && shipped[end + 1] == '\n')
            ++end;
        i = end + 1;
    } while (i < shipped.size());
    return text;
}

// Replaces the first `from`; a position `mark` of the text after it moves with it.
void replaceFirst(QByteArray& text, const QByteArray& from, const QByteArray& to, qsizetype* mark)
{
    const qsizetype at = text.indexOf(from);
    if (at < 0)
        return;
    text.replace(at, from.size(), to);
    if (*mark > at)
        *mark += to.size() - from.size();
}

} // namespace

QString ViewerValueOfRow(const QString& rowText)
{
    if (rowText == QLatin1String("Thuesday"))
        return QStringLiteral("Tuesday");
    if (rowText == QLatin1String("Same as Server"))
        return QString();
    return rowText;
}

bool PhpSingleQuoted(const QString& value, QByteArray* quoted)
{
    quoted->clear();
    for (const QChar c : value)
        if (c.unicode() < 32 || c.unicode() == 127)
            return false;
    const QByteArray utf8 = value.toUtf8();
    quoted->reserve(utf8.size());
    for (const char c : utf8) {
        if (c == '\\' || c == '\'')
            quoted->append('\\');
        quoted->append(c);
    }
    return true;
}

ViewerConfigText RewriteViewerConfig(const QByteArray& shipped, const ViewerChoices& choices)
{
    ViewerConfigText result;
    QByteArray text = withLineFeeds(shipped);
    // The address lines go before the template's first "?>", found before any value is written in.
    qsizetype end = text.indexOf("?>");
    for (const Assignment& a : kAssignments) {
        QByteArray value = "yes";
        if (a.chosen && !PhpSingleQuoted(choices.*a.chosen, &value)) {
            result.error =
                QStringLiteral("The setting %1 holds a control character").arg(QLatin1String(a.name).trimmed());
            return result;
        }
        replaceFirst(text, assignmentLine(a, a.shippedValue), assignmentLine(a, value), &end);
    }
    // Every address line goes in at once, so an address holding "?>" cannot move the others.
    QByteArray lines;
    for (const QString& address : choices.remoteCalendars) {
        QByteArray quoted;
        if (!PhpSingleQuoted(address, &quoted)) {
            result.error = QStringLiteral("A remote calendar address holds a control character");
            return result;
        }
        lines += "$list_webcals[] = '" + quoted + "';\n";
    }
    if (end >= 0)
        text.insert(end, lines);
    result.text = text;
    return result;
}

} // namespace orrimo
