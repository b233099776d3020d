#pragma once
// The full save of the preferences file from the configuration model and the window's controls. Every key is
// written, in this order: Version, UploadAllCalendars, UploadTime, UseLogFile, SMTP_From, configSMTP, the eight
// SMTP rule lists, CalendarsNumber, the four calendar lists, ConfigNumber and the 26 configuration lists.
//
// The save holds the preferences lock for its re-read and write, and fails when the lock cannot be taken; the file
// is replaced atomically (mode 0600), through a symbolic link at its name, and never when it is read-only.
// The lists are rebuilt from scratch, so no entry above a count stays behind, and the four legacy single-server
// SMTP keys go. A key stored with another type is replaced by one of the right type. A calendar's upload date
// comes from the model only when this program recorded an upload result for the row since it last read or wrote
// the date; otherwise the value the file holds for the same folder path and file name wins (the daemon writes
// it), and the model takes it too.
//
// A save that cannot be completed (a full disk, a folder that cannot be written) leaves the file as it was, byte
// for byte, and is a failure: the window reports it (Window1::SavePrefs on the message line of the tab shown,
// the Close event in a message box).
#include <QString>

namespace orrimo {

class Window1;

inline const QString kPrefsNotSaved = QStringLiteral("Preferences cannot be saved: ");

// Returns whether the file was written; when it was not, `failure` (if given) receives the store's error text
// ("Could not save file <path>: <reason>"; empty when no preferences are loaded).
bool SavePrefs(Window1& w, QString* failure = nullptr);

// The reason at the end of a store error text ("No space left on device"), short enough for a message line.
QString FailureReason(const QString& failure);

} // namespace orrimo
