#pragma once
// The entries of a server listing, as both browsers read them: the listing text cut into lines (LF or CR LF, a
// lone CR being part of its line; the piece after the last line end is not read), each line parsed by fields. A
// name that is not one safe path component (empty, ".", "..", holding "/" or a control character) is never
// shown: it is counted instead.
#include <QList>
#include <QString>

namespace orrimo {

struct ListedEntry
{
    QString name;
    bool isDir = false;
    bool isFile = false;
    qint64 size = 0;
    QString date;
    QString time;
};

struct ListedEntries
{
    QList<ListedEntry> entries;
    int refused = 0; // lines whose name could not be shown
};

ListedEntries ReadListing(const QString& listing);

// The calendar test of both browsers and of the local listings: the name's last four characters are ".ics".
bool IsCalendarName(const QString& name);

// The Configs tab's text for names a listing held that were not shown; empty when there were none.
QString RefusedNamesText(int refused);

} // namespace orrimo
