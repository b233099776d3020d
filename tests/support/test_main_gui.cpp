// Entry point of the widget test programs (run with QT_QPA_PLATFORM=offscreen).
#include "platform/gui/application.h"
#include "support/own_network.h"
#include "support/own_pid_namespace.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#ifdef ORRIMO_TEST_OWN_PIDS
    testsupport::EnterOwnPidNamespace(argv);
#endif
    testsupport::EnterOwnNetwork();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own application class, so that exceptions escaping event handlers reach its handler.
    gui::Application app(argc, argv);
    // No widget test reads or writes the user's own settings: HOME and XDG_* point at a temporary folder.
    testsupport::TempHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
