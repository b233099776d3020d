// Server listings. Lines this parser reads (one sample per form):
//
//   Unix (RFC 959 leaves LIST free; this is what ls -l, vsftpd and pyftpdlib write):
//     -rw-r--r--   1 web  web   1234 Mar  5 14:02 my file.ics
//     drwxr-xr-x   2 web  web   4096 Jan 07  2007 Archive
//     lrwxr-xr-x   1 web  web     11 Dec 24 09:15 current -> release
//   DOS (Microsoft servers, announced by "Microsoft" in the greeting):
//     01-15-08  10:30AM       <DIR>          Old Files
//     01-15-08  10:31AM                 2048 calendar.ics
//   Bracket form (single lines of some servers):
//     - [RWCEAFMS] web 2048 Jan 15 12:00  report.ics
//
// Both parsers work on blank-separated fields, so names keep their inner blanks and a month name inside a file
// name cannot move the date columns; listing lines end with LF or CR LF (a lone CR belongs to its line, and a name
// holding it is refused as unsafe). A Unix name is everything after the one blank that ends the date column,
// leading blanks included; a link is named by what comes before " -> ".
#include "ftp/ftp_data_socket.h"
#include "ftp/ftp_session.h"
#include "ftp/safe_names.h"
#include "ftp/server_paths.h"

#include <QRegularExpression>

namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isMonth(const QString& field)
{
    for (const char* month : kMonths)
        if (field.compare(QLatin1String(month), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString field(const QStringList& f, int i)
{
    return i >= 0 && i < f.size() ? f.at(i) : QString();
}

// The value of the number at the start of the field (0 when it does not begin with one).
qint64 numberOf(const QString& text)
{
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < '0' || c > '9')
            break;
        if (value > (INT64_MAX - 9) / 10)
            break;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

bool isDay(const QString& text)
{
    bool ok = false;
    const int day = text.toInt(&ok);
    return ok && text.size() <= 2 && day >= 1 && day <= 31;
}

bool isTimeOrYear(const QString& text)
{
    static const QRegularExpression pattern("^(\\d{1,2}:\\d{2}|\\d{4})$");
    return pattern.match(text).hasMatch();
}

// Index of the date's month field: the first month field followed by a day and a time or year (an owner or
// group named "May" is passed over); failing that the first month field; 0 when there is none or it is f(0).
int monthIndex(const QStringList& f)
{
    int first = 0;
    for (int i = 1; i < f.size(); ++i) {
        if (!isMonth(f.at(i)))
            continue;
        if (first == 0)
            first = i;
        const int day = field(f, i + 1).isEmpty() ? i + 2 : i + 1;
        const int next = field(f, day + 1).isEmpty() ? day + 2 : day + 1;
        if (isDay(field(f, day)) && isTimeOrYear(field(f, next)))
            return i;
    }
    return first;
}

// Fields n..u joined with single blanks, which puts back the line's blanks: a name keeps its blanks at the front,
// inside and at the end. Empty when n is past the last field.
QString joinFrom(const QStringList& f, int n)
{
    if (n < 0 || n >= f.size())
        return {};
    return f.mid(n).join(' ');
}

QString withoutLeadingBlanks(const QString& text)
{
    int start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start);
}

qint64 sizeBefore(const QStringList& f, int m)
{
    for (int i = m - 1; i >= 2; --i)
        if (!f.at(i).isEmpty())
            return numberOf(f.at(i));
    return 0;
}

FTPParsedDirListLineClass parseDos(const QString& line, const QStringList& f)
{
    FTPParsedDirListLineClass r;
    r.ModDate = field(f, 0);
    r.ModTime = field(f, 2);
    int k = -1;
    for (int i = 3; i < f.size(); ++i)
        if (!f.at(i).isEmpty()) {
            k = i;
            break;
        }
    int n = 0;
    if (k >= 0) {
        if (f.at(k).compare("<dir>", Qt::CaseInsensitive) == 0) {
            r.IsDir = true;
        } else {
            r.IsFile = true;
            r.Size = numberOf(f.at(k));
        }
        for (int i = k + 1; i < f.size(); ++i)
            if (!f.at(i).isEmpty()) {
                n = i;
                break;
            }
    }
    // The DOS columns are padded: the name starts at the first field after the size or "<DIR>" column.
    r.Name = withoutLeadingBlanks(n == 0 ? line : joinFrom(f, n));
    return r;
}

FTPParsedDirListLineClass parseUnix(const QString& line, const QStringList& f, int m)
{
    FTPParsedDirListLineClass r;
    int n = 0;
    if (field(f, m + 1).isEmpty()) {
        if (field(f, m + 3).isEmpty()) {
            r.ModDate = field(f, m) + " " + field(f, m + 2) + " " + field(f, m + 4);
            r.ModTime = "00:00";
            n = m + 5;
        } else {
            r.ModDate = field(f, m) + " " + field(f, m + 2);
            r.ModTime = field(f, m + 3);
            n = m + 4;
        }
    } else if (!field(f, m + 2).isEmpty()) {
        r.ModDate = field(f, m) + " " + field(f, m + 1);
        r.ModTime = field(f, m + 2);
        n = m + 3;
    } else {
        r.ModDate = field(f, m) + " " + field(f, m + 1) + " " + field(f, m + 3);
        r.ModTime = "00:00";
        n = m + 4;
    }
    // The name is the rest of the line after the single blank that ends the date column, as the server wrote it
    // (" lead.ics" and "lead.ics" are two files); a link's line gives its own name, before " -> " and the target.
    r.Name = joinFrom(f, n);
    const QChar type = line.isEmpty() ? QChar() : line.at(0).toLower();
    r.IsLink = type == 'l';
    if (r.IsLink) {
        const int arrow = r.Name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0)
            r.Name.truncate(arrow);
    }
    r.IsDir = type == 'd';
    r.IsFile = type == '-' || r.IsLink;
    r.Permissions = f.at(0).mid(1, 9);
    r.Size = sizeBefore(f, m);
    return r;
}

} // namespace

FTPParsedDirListLineClass FTPSessionClass::ParseDirListLine(const QString& line)
{
    const QStringList f = line.split(' ');
    const int u = static_cast<int>(f.size()) - 1;
    if (u <= 3)
        return {};
    const int m = monthIndex(f);
    if (m == 0)
        return parseDos(line, f);
    if (field(f, 1).contains('[') && field(f, u - 1).isEmpty()) {
        FTPParsedDirListLineClass r;
        r.Name = f.at(u);
        r.ModDate = field(f, m) + " " + field(f, m + 1);
        r.ModTime = field(f, m + 2);
        if (f.at(0).compare("d", Qt::CaseInsensitive) == 0)
            r.IsDir = true;
        else if (f.at(0) == "-")
            r.IsFile = true;
        r.Size = sizeBefore(f, m);
        return r;
    }
    return parseUnix(line, f, m);
}

QStringList FTPSessionClass::ListingLines(const QString& listing)
{
    QStringList lines = listing.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].endsWith(QLatin1Char('\r')))
            lines[i].chop(1);
    }
    return lines;
}

int FTPSessionClass::GetCurrentDirectoryIndex(const QString& name) const
{
    // Servers name a folder in more than one form ("/www/cal/" for "/www/cal"): paths compare normalised.
    const QString wanted = NormaliseServerPath(name);
    for (size_t i = 0; i < DirList.size(); ++i)
        if (NormaliseServerPath(DirList[i].GetName()) == wanted)
            return static_cast<int>(i);
    return -1;
}

void FTPDataSocket::ParseDirectoryList(const QString& listing)
{
    if (!Session)
        return;
    FTPSessionClass& s = *Session;
    const int index = s.CurrentDirectoryIndex;
    if (index < 0 || index >= static_cast<int>(s.DirList.size()))
        return;
    for (const QString& line : FTPSessionClass::ListingLines(listing)) {
        if (line.isEmpty())
            continue;
        const QStringList f = line.split(' ');
        QString name;
        bool folder = false;
        if (s.NT) {
            if (f.size() < 4)
                continue;
            const FTPParsedDirListLineClass parsed = parseDos(line, f);
            name = parsed.Name;
            folder = parsed.IsDir;
        } else {
            const QChar type = line.at(0).toLower();
            if (type != 'd' && type != '-')
                continue; // links, "total" and other lines add nothing
            const int m = monthIndex(f);
            if (m == 0 || f.size() < 5)
                continue;
            name = parseUnix(line, f, m).Name;
            folder = type == 'd';
        }
        if (name == "." || name == "..")
            continue;
        FTPDirectoryClass& current = s.DirList[static_cast<size_t>(index)];
        if (!platform::IsSafeComponent(name)) {
            current.UnsafeNames.append(name);
            continue;
        }
        if (folder) {
            const QString full = JoinServerPath(s.CurrentWorkingDirectory, name);
            const QString parent = current.GetName();
            current.AddSubDirectory(full);
            s.DirList.emplace_back(full, parent);
        } else {
            current.AddFile(name);
        }
    }
}
