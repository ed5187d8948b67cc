// Test entry for suites that need a QApplication: widgets are created on
// whatever platform QT_QPA_PLATFORM names (offscreen unless a test runs
// under the sandbox's X server).
#include "app/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    OrvantaApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
