#include "daemon/date_store.h"

#include "common/stored_dates.h"
#include "common/text_clean.h"
#include "daemon/daemon_log.h"
#include "platform/files/file_lock.h"
#include "plist/plist_file.h"

namespace orrimo::daemon {

namespace {

// The entry `key` of the root's dictionary `list`, read without creating anything.
QString storedText(plistDict& root, const QString& list, const QString& key)
{
    if (!root.Exists(list) || root.GetType(list).compare(QStringLiteral("dict"), Qt::CaseInsensitive) != 0)
        return QString();
    const plistDictPtr node = root.child(list);
    if (!node->Exists(key))
        return QString();
    return RemoveSC(node->GetValue(key, QString()));
}

bool sameCalendar(plistDict& root, int i, const DaemonCalendar& c)
{
    const QString k = QString::number(i + 1);
    return root.Exists(QStringLiteral("CalendarAbsPath")) && root.Exists(QStringLiteral("CalendarFile")) &&
           storedText(root, QStringLiteral("CalendarAbsPath"), k) == c.pathIcalFile &&
           storedText(root, QStringLiteral("CalendarFile"), k) == c.icalfile;
}

} // namespace

void SetStoredDate(Globals& g, int i, double seconds)
{
    if (i < 0 || i >= g.nbcalendrier())
        return;
    g.calendars[size_t(i)].taille = seconds;
    g.unsavedDates[i] = seconds;
}

bool SaveUploadDates(Globals& g)
{
    if (g.unsavedDates.empty())
        return true;
    if (!g.fpref.Exists())
        return false;
    platform::PreferencesLock lock(g.fpref);
    if (!lock.isLocked()) {
        // Nothing is written without the lock; the dates stay marked for the next save.
        Log(g, kStartupPrefix + QStringLiteral("Preferences cannot be saved: ") + lock.errorString());
        return false;
    }
    plist disk(g.fpref);
    if (disk.error || !g.fpref.Exists())
        return false;
    plistDict& root = *disk.root;
    bool changed = false;
    for (const auto& [i, seconds] : g.unsavedDates) {
        if (i >= g.nbcalendrier() || !sameCalendar(root, i, g.calendars[size_t(i)]))
            continue;
        PutStringEntry(*root.child(QStringLiteral("CalendarDate")), QString::number(i + 1), StoredDateText(seconds));
        changed = true;
    }
    if (changed) {
        disk.Save();
        if (disk.error) {
            // The file stays as it was; the dates stay marked for the next save.
            Log(g, kStartupPrefix + QStringLiteral("Preferences cannot be saved: ") + disk.errorMessage);
            return false;
        }
        // Saved onto the file last read, the new file holds what the daemon has in memory: it is no change of the
        // settings. Saved onto a file another program wrote since, it leaves that change to the next reload test.
        if (disk.readFrom.exists && disk.readFrom == g.mddate && disk.savedAs.exists)
            g.mddate = disk.savedAs;
    }
    g.unsavedDates.clear();
    return true;
}

} // namespace orrimo::daemon
