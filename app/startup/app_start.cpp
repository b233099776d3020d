#include "app/startup/app_start.h"

#include "app/startup/app_open.h"
#include "app/startup/globals.h"
#include "app/startup/unhandled_error.h"
#include "app/window/window1.h"
#include "platform/gui/application.h"

#include <QCoreApplication>

namespace orrimo {

int RunApplication(gui::Application& app, const QString& version)
{
    QCoreApplication::setApplicationVersion(version);
    InstallUnhandledErrorHandler();
    // Start-up runs before the event loop; an exception there takes the same road as one from an event.
    try {
        AppEventOpen(ParseAppVersion(version));
        auto* window = new Window1;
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
    return app.exec();
}

} // namespace orrimo
