#pragma once
// The buttons of the "Local calendars" tab: adding a calendar file by hand, removing a row (the file itself is
// never touched), and the folder of the selected row.
#include <QString>
#include <QStringList>
#include <functional>

namespace orrimo {

// Asks the user for an ".ics" file; returns its absolute path, or an empty text when the user cancels.
using IcsFileChooser = std::function<QString()>;
// Replaces the file dialog (tests); an empty function restores the system's dialog.
void SetIcsFileChooser(IcsFileChooser chooser);

// The upload name of a file added by hand: its name without the extension, followed by "0" as often as needed
// to differ from every name in `existing`.
QString UniqueUploadName(const QString& fileName, const QStringList& existing);

} // namespace orrimo
