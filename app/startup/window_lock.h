#pragma once
// One main window per user: a start of the window first takes the window lock beside the preferences file and
// holds it for the window's life; a start while another window holds it reads nothing and ends.
#include <QString>

class QObject;

namespace orrimo {

inline const QString kAlreadyRunning = QStringLiteral("Orrimo is already running.");

// Takes the window lock and ties it to `window`, which releases it when it is destroyed (a killed program's lock
// ends with it). Empty when taken; otherwise the text the window shows before it ends: kAlreadyRunning when
// another window holds the lock, else why the lock could not be taken (naming the lock file).
QString TakeWindowLock(QObject& window);

} // namespace orrimo
