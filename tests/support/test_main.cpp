// Entry point of the non-GUI test programs: one Qt event loop, as the programs have.
#include "support/own_network.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testsupport::EnterOwnNetwork();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
