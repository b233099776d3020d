// Orrimo as its own program (the start of app/main.cpp, signal handling included) with a user who, once the window
// is open: presses "Upload All" on the "Upload preference" tab, goes back to the Configs tab, adds a configuration
// and types its server path, then prints "ready" and does nothing more. The quit test then ends the program with a
// signal and reads what it left: the server's files and the preferences file.
#include "app/startup/app_start.h"
#include "app/startup/globals.h"
#include "app/window/window1.h"
#include "app/window/window_tabs.h"
#include "platform/gui/application.h"
#include "platform/gui/tab_panel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

void actAsTheUser()
{
    orrimo::Window1* w = orrimo::Globals::windencours;
    if (!w) {
        std::puts("no window");
        std::exit(5);
    }
    w->TabPanel1()->setValue(orrimo::kUpload);
    QTest::mouseClick(w->control<QPushButton>(QStringLiteral("UpLoadAll")), Qt::LeftButton);
    w->TabPanel1()->setValue(orrimo::kConfigs);
    QTest::mouseClick(w->control<QPushButton>(QStringLiteral("Add_Config")), Qt::LeftButton);
    QTest::keyClick(w->control<QLineEdit>(QStringLiteral("EF_ConfigName")), Qt::Key_Return);
    auto* path = w->control<QLineEdit>(QStringLiteral("iPHPPath"));
    path->setFocus();
    path->selectAll();
    QTest::keyClicks(path, QStringLiteral("/edited/"));
    std::puts("ready");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Orrimo"));
    gui::Application app(argc, argv);
    QTimer::singleShot(0, &app, actAsTheUser);
    return orrimo::RunApplication(app, QStringLiteral(ORRIMO_VERSION));
}
