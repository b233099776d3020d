// Orrimo: publishes iCalendar files by FTP or into a local folder.
#include "app/startup/app_start.h"

#include "platform/files/open_file_limit.h"
#include "platform/gui/application.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

namespace {

// Qt ends the program with a fatal message when no display can be opened; say so plainly and exit with an
// error status instead of aborting.
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Orrimo cannot start its window: %s\n", qPrintable(text));
        std::fprintf(stderr, "Orrimo needs a graphical display; run it from a desktop session or under xvfb-run.\n");
        std::_Exit(1);
    }
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

bool displayAvailable()
{
#if defined(Q_OS_LINUX)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (!displayAvailable()) {
        std::fprintf(stderr, "Orrimo needs a graphical display (no DISPLAY or WAYLAND_DISPLAY is set).\n"
                             "Run it from a desktop session, or under Xvfb: xvfb-run ./scripts/run.sh\n");
        return 1;
    }
    platform::RaiseOpenFileLimit(); // a run of many uploads runs a few sessions at once, each with some descriptors
    qInstallMessageHandler(messageHandler);
    QCoreApplication::setApplicationName(QStringLiteral("Orrimo"));
    gui::Application app(argc, argv);
    qInstallMessageHandler(nullptr);

    return orrimo::RunApplication(app, QStringLiteral(ORRIMO_VERSION));
}
