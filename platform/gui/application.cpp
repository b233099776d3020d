/*
 * Sends exceptions thrown during event delivery to one handler shared by the whole process. Events
 * enter through notify, which runs them inside guarded; what is caught there goes to
 * handleUnhandledError.
 */
#include "platform/gui/application.h"

#include <QDebug>

namespace gui {

namespace {
Application::ErrorHandler& errorHandler()
{
    // Built on first use, so a handler can be set before the Application exists. The default logs
    // the error and ends the event loop with code 1.
    static Application::ErrorHandler handler = [](const std::exception& e) {
        qCritical("Unhandled error: %s", e.what());
        QCoreApplication::exit(1);
    };
    return handler;
}
} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    return guarded([&] { return QApplication::notify(receiver, event); });
}

bool Application::guarded(const std::function<bool()>& deliver)
{
    try {
        return deliver();
    } catch (const std::exception& e) {
        handleUnhandledError(e);
    } catch (...) {
        handleUnhandledError(std::runtime_error("unknown exception"));
    }
    return false;
}

void Application::setUnhandledErrorHandler(ErrorHandler handler)
{
    errorHandler() = std::move(handler);
}

void Application::handleUnhandledError(const std::exception& error)
{
    errorHandler()(error);
}

} // namespace gui
