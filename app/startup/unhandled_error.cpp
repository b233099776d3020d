/*
 * Handles an exception nobody caught: it logs the error, moves the preferences file to the
 * Desktop, tells the user and quits. The move comes before the message because its outcome decides
 * the text shown. Two function-local statics hold the replaceable hooks and the mark that the
 * handler has run.
 */
#include "app/startup/unhandled_error.h"

#include "platform/files/file_lock.h"
#include "platform/files/user_folders.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace orrimo {

namespace {

UnhandledErrorHooks& hooks()
{
    static UnhandledErrorHooks h;
    return h;
}

bool& handled()
{
    static bool done = false;
    return done;
}

// "Orrimo 2.plist", then "Orrimo 2 (2).plist", "Orrimo 2 (3).plist", ...: the first name the Desktop lacks.
platform::FolderItem freeDesktopName(const platform::FolderItem& desktop)
{
    platform::FolderItem target = desktop.Child(platform::SpecialFolder::PreferencesFileName);
    // A dangling symbolic link does not count as existing but still occupies the name, hence the
    // second test.
    for (int i = 2; target.Exists() || target.IsSymlink(); ++i)
        target = desktop.Child(QStringLiteral("Orrimo 2 (%1).plist").arg(i));
    return target;
}

} // namespace

void SetUnhandledErrorHooks(UnhandledErrorHooks h)
{
    hooks() = std::move(h);
    // Lets the handler run again after the hooks are replaced.
    handled() = false;
}

QString MovePreferencesToDesktop(bool* hadFile)
{
    const platform::FolderItem file = platform::SpecialFolder::PreferencesFile();
    platform::PreferencesLock lock(file);
    *hadFile = file.Exists() && !file.Directory();
    // hadFile is set before the lock is tested, so the caller can tell a file that had to stay
    // from no file at all.
    if (!*hadFile || !lock.isLocked())
        return QString();
    const platform::FolderItem desktop = platform::SpecialFolder::Desktop();
    if (desktop.isNull() || !desktop.Directory())
        return QString();
    const platform::FolderItem target = freeDesktopName(desktop);
    QString error;
    if (!file.CopyFileTo(target, &error))
        return QString();
    // A copy of another length is taken as incomplete, and the original is kept.
    if (!target.Exists() || target.Length() != file.Length())
        return QString();
    QFile::setPermissions(target.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.Delete())
        return QString();
    return target.path();
}

void Event_UnhandledException(const std::exception& error)
{
    if (handled())
        return;
    // Set before anything else happens: the message box runs its own event loop, and a second
    // exception from there must not start the handler again.
    handled() = true;
    std::fprintf(stderr, "Orrimo: unhandled error: %s\n", error.what());

    QString message = kUnhandledErrorText;
    bool hadFile = false;
    const QString copy = MovePreferencesToDesktop(&hadFile);
    if (!copy.isEmpty())
        message += QLatin1Char('\n') + kPrefsMovedText;
    else if (hadFile)
        message += QStringLiteral("\nThe preferences file could not be copied to the desktop; it stays in ") +
                   platform::SpecialFolder::Preferences().AbsolutePath() + QLatin1Char('.');

    if (hooks().showMessage)
        hooks().showMessage(message);
    else
        gui::MsgBox(message);
    if (hooks().quit)
        hooks().quit();
    else
        QCoreApplication::exit(0);
}

void InstallUnhandledErrorHandler()
{
    gui::Application::setUnhandledErrorHandler([](const std::exception& e) { Event_UnhandledException(e); });
}

} // namespace orrimo
