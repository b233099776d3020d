#pragma once
// One main window per user: a start of the window first takes the window lock beside the preferences file and
// holds it for the window's life; a start while another window holds it reads nothing and ends.
//
// Windows of different configuration folders (XDG_CONFIG_HOME) under one HOME share the private temporary folder,
// where a window writes its upload copies, the XML form of a binary preferences file and the viewer's working
// settings under fixed names: one window's copy could be renamed over another's before that one's upload has read
// it. So a window also takes the lock "Orrimo.window.lock" at the top of the private temporary folder, first, and a
// start while another window holds that one ends the same way.
#include <QString>

class QObject;

namespace orrimo {

inline const QString kAlreadyRunning = QStringLiteral("Orrimo is already running.");
inline const QString kWindowLockName = QStringLiteral("Orrimo.window.lock");

// Takes the window locks and ties them to `window`, which releases them when it is destroyed (a killed program's
// locks end with it). Empty when taken; otherwise the text the window shows before it ends: kAlreadyRunning when
// another window holds either lock, else why a lock could not be taken (naming the lock file). A private temporary
// folder that cannot be had or written is no reason to end: the window writes nothing there.
QString TakeWindowLock(QObject& window);

} // namespace orrimo
