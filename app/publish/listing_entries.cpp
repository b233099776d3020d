#include "app/publish/listing_entries.h"

#include "ftp/ftp_session.h"
#include "platform/files/folder_item.h"

namespace orrimo {

ListedEntries ReadListing(const QString& listing)
{
    ListedEntries out;
    QStringList pieces = FTPSessionClass::ListingLines(listing);
    pieces.removeLast(); // the piece after the last line end (empty when the listing ends with one)
    for (const QString& line : pieces) {
        const FTPParsedDirListLineClass parsed = FTPSessionClass::ParseDirListLine(line);
        if (!parsed.IsDir && !parsed.IsFile && parsed.Name.isEmpty())
            continue; // no entry on this line ("total 12" and the like)
        if (!platform::IsSafeComponent(parsed.Name)) {
            ++out.refused;
            continue;
        }
        out.entries.append({parsed.Name, parsed.IsDir, parsed.IsFile, parsed.Size, parsed.ModDate, parsed.ModTime});
    }
    return out;
}

bool IsCalendarName(const QString& name)
{
    return name.endsWith(QLatin1String(".ics"));
}

QString RefusedNamesText(int refused)
{
    if (refused <= 0)
        return QString();
    return QStringLiteral("%1 name(s) in this folder cannot be used safely and are not shown").arg(refused);
}

} // namespace orrimo
