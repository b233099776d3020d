#pragma once
// Loading "Orrimo 2.plist" into the main window when it opens. Every string read passes RemoveSC but the remote
// calendar list; every reader gives its default to a missing key and adds the key to the tree.
#include "app/startup/window_lock.h"

#include <QList>
#include <QString>

class QObject;

namespace orrimo {

class Window1;

inline const QString kPreferencesNotUsable =
    QStringLiteral("Orrimo cannot use its preferences now and quits; the file is left as it is.\n\n");

// What the window's start made of the preferences file.
struct PreferencesOpening
{
    // Empty when the window goes on. Otherwise nothing is loaded (Globals.prefs stays empty, so nothing is ever
    // saved) and this is the message box's text before the window ends: kAlreadyRunning, or
    // kPreferencesNotUsable followed by the reason, which names the folder or the error.
    QString refusal;
    // The Configs line's text when the file was set aside (empty otherwise).
    QString setAside;
};

// Takes the window lock for `window` (window_lock.h), then opens the preferences file into Globals.prefs. A file
// whose own bytes are not a property list the store reads (it does not parse, its tree passes the reader's bounds,
// or it stores a count above kMaxStoredCount), or that is not a regular file, is first renamed aside
// ("Orrimo 2.plist.unreadable-<date>-<time>", mode 0600) under the preferences lock, so that no save overwrites
// it; `setAside` then says so in two short lines that name the copy kept. A file that could not be read for any
// other reason (permission, a read error, the temporary folder of a binary file refused, not writable or full)
// is left untouched and refused.
PreferencesOpening OpenPreferences(QObject& window);

// CBLogFile, CB_UploadModCalendar and EF_UploadTime.
void LoadUploadSettings(Window1& w);

// The sender address and the SMTP server rules; with no stored rule count, the single-server keys of older files
// become rule 1 (matching any address).
void LoadSmtpRules(Window1& w);

// The stored calendar entries whose file exists become rows of `local_ics` with their stored upload times.
// Returns the stored positions (from 1, ascending) of the entries left out.
QList<int> LoadCalendarList(Window1& w);

// The configurations into the 26 arrays and the four selectors (one "Default" configuration when the file holds
// no count), then configuration 0 shown on the Configs tab; clears `initialisation`.
void LoadConfigurations(Window1& w);

// Removes, from every configuration's publish marks, the character of each position left out, highest first.
void DropPublishMarks(Window1& w, const QList<int>& droppedPositions);

// The name for setting an unreadable preferences file aside, for the moment given ("yyyyMMdd-HHmmss").
QString UnreadableFileName(const QString& stamp);

} // namespace orrimo
