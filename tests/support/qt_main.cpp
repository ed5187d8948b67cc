// Test entry for suites that need a QApplication: widgets are created on
// whatever platform QT_QPA_PLATFORM names (offscreen unless a test runs
// under the sandbox's X server).
#include "app/application.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    OrvantaApplication app(argc, argv);
    const int rc = RUN_ALL_TESTS();
    // As the program does: the sound system's teardown at exit can abort
    // when a test's capture was closed moments before.
    std::fflush(nullptr);
    std::_Exit(rc);
}
