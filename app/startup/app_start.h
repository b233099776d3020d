#pragma once
// The main application's start: the unhandled-error handler, the application's Open event (version globals,
// viewer version, pictures), then the main window and its start-up, and the event loop.
#include <QString>

namespace gui {
class Application;
}

namespace orrimo {

// Runs the application until it quits; returns its exit status: 1 when the window's start ended it (another
// window of the user runs, or the preferences cannot be read now) without showing the window.
int RunApplication(gui::Application& app, const QString& version);

} // namespace orrimo
