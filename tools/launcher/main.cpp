// Tessaly: starts the background daemon "Daemon Orrimo" from its own bundle when it is not running yet, says so
// in a small window, and quits 3 seconds later.
#include "tools/launcher/already.h"
#include "tools/launcher/launcher.h"

#include "platform/gui/application.h"

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Tessaly"));
    gui::Application app(argc, argv);
    tessaly::Already window;
    tessaly::EventOpen(window);
    app.exec();
    return 0;
}
