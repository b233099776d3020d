#pragma once
// The files a program's upload copies were made from, by calendar (its folder path and file name), for the life
// of the program. A calendar's stored date holds whole seconds only: an editor that saves by renaming a new file
// over the calendar can bring a time within the second the last copy was made from, and a date test alone would
// never see the change. A calendar whose file is no longer the one its last copy was made from (another device or
// inode, size or time to the nanosecond) is due again and copied afresh. A calendar without a copy in this
// program's life is due by its date alone.
#include "platform/files/file_times.h"

#include <QHash>
#include <QString>
#include <utility>

class CopiedSources
{
public:
    // Records the file the calendar's upload copy was just made from.
    void Record(const QString& folder, const QString& file, const platform::FileIdentity& source);

    // Whether the calendar's file, `now`, is not the one its last upload copy in this program's life was made from;
    // false when it had no copy yet.
    bool Replaced(const QString& folder, const QString& file, const platform::FileIdentity& now) const;

private:
    QHash<std::pair<QString, QString>, platform::FileIdentity> m_sources;
};
