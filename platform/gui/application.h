#pragma once
// The widget application object: every exception that escapes an event handler ends here, in one
// replaceable handler (the program's unhandled-error path), instead of ending the program unreported.
#include <QApplication>
#include <exception>
#include <functional>

namespace gui {

class Application : public QApplication
{
    Q_OBJECT
public:
    using ErrorHandler = std::function<void(const std::exception&)>;

    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs `deliver` (the delivery of one event); an exception it throws goes to the unhandled-error handler
    // and the event counts as not handled.
    static bool guarded(const std::function<bool()>& deliver);

    static void setUnhandledErrorHandler(ErrorHandler handler);
    static void handleUnhandledError(const std::exception& error);
};

} // namespace gui
