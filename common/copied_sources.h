#pragma once
// The files whose copies a program delivered, by calendar (its folder path and file name), for the life of the
// program. A calendar's stored date holds whole seconds only: an editor that saves by renaming a new file over the
// calendar can bring a time within the second the last delivered copy was made from, and a date test alone would
// never see the change; nor would it see a file rewritten in place whose old time was put back. A calendar whose file
// is no longer the one its last delivered copy was made from (another device or inode, size, time to the nanosecond
// or inode change time) is due again and copied afresh. A calendar without a delivered copy in this program's life is
// due by its date alone.
//
// A file is recorded when the calendar's date is stored from deliveries that all succeeded, never when a copy is
// made: a copy whose uploads were held back or failed was not delivered, and the servers may still hold an earlier
// file of the same second.
#include "platform/files/file_times.h"

#include <QHash>
#include <QString>
#include <utility>

class CopiedSources
{
public:
    // Records the file whose copy every published copy of the calendar now holds.
    void Record(const QString& folder, const QString& file, const platform::FileIdentity& source);

    // Whether the calendar's file, `now`, is not the one its last delivered copy in this program's life was made
    // from; false when none was recorded yet.
    bool Replaced(const QString& folder, const QString& file, const platform::FileIdentity& now) const;

private:
    QHash<std::pair<QString, QString>, platform::FileIdentity> m_sources;
};
