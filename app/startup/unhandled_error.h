#pragma once
// The main application's last resort: an exception that no handler caught tells the user, moves the preferences
// file to the Desktop (so that the next start begins with defaults while the old file stays at hand) and ends
// the application. The copy never overwrites an earlier one and gets mode 0600; the preferences file is deleted
// only once a complete copy exists. The message box and the quit are replaceable for tests.
#include <QString>
#include <exception>
#include <functional>

namespace orrimo {

inline const QString kUnhandledErrorText =
    QStringLiteral("An error has occured, please contact me that we try to find the origin of this error. Also "
                   "check the version number.");
inline const QString kPrefsMovedText =
    QStringLiteral("As first workaround, I will delete preferences. They will be saved on the desktop. Try to "
                   "launch again the application.");

struct UnhandledErrorHooks
{
    std::function<void(const QString& message)> showMessage; // a modal box with one button by default
    std::function<void()> quit;                              // ends the application with status 0 by default
};

// Replaces the hooks; a hook left empty keeps its default.
void SetUnhandledErrorHooks(UnhandledErrorHooks hooks);

// Copies the preferences file to the Desktop under a name no file there has, then deletes it. Returns the copy's
// path, or an empty text when there was no file or the copy failed (the file then stays where it is).
QString MovePreferencesToDesktop(bool* hadFile);

// The handler: shows the message, moves the file, quits. Runs at most once per run.
void Event_UnhandledException(const std::exception& error);

// Makes Event_UnhandledException the application's handler of exceptions escaping event handlers.
void InstallUnhandledErrorHandler();

} // namespace orrimo
