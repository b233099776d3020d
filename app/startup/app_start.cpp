#include "app/startup/app_start.h"

#include "app/startup/app_open.h"
#include "app/startup/globals.h"
#include "app/startup/unhandled_error.h"
#include "app/window/window1.h"
#include "platform/gui/application.h"
#include "platform/signals/quit_signals.h"

#include <QCoreApplication>
#include <QPointer>
#include <csignal>

namespace orrimo {

int RunApplication(gui::Application& app, const QString& version)
{
    QCoreApplication::setApplicationVersion(version);
    InstallUnhandledErrorHandler();
    // Start-up runs before the event loop; an exception there takes the same road as one from an event.
    QPointer<Window1> window;
    try {
        AppEventOpen(ParseAppVersion(version));
        window = new Window1;
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Opened before it is shown: a start that may not use the preferences (another window runs, or they
        // cannot be read now) has said why and ends without ever showing its window.
        window->open();
        if (!Globals::prefs) {
            delete window;
            return 1;
        }
        window->show();
    } catch (const std::exception& e) {
        Event_UnhandledException(e);
        return 0;
    }
    // A logout (SIGTERM), Ctrl+C (SIGINT) and a closed terminal (SIGHUP) end the window as its close does.
    const platform::QuitSignals quitSignals({SIGTERM, SIGINT, SIGHUP}, [&window](int) {
        if (window)
            window->QuitOnSignal();
    });
    return app.exec();
}

} // namespace orrimo
