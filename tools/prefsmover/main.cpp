// PrefsMover: moves Orrimo's preferences file onto the Desktop, for a user whose Orrimo is blocked by a damaged
// preferences file.
#include "tools/prefsmover/window1.h"

#include "platform/gui/application.h"

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("PrefsMover"));
    gui::Application app(argc, argv);
    prefsmover::Window1 window;
    window.show();
    app.exec();
    return 0;
}
