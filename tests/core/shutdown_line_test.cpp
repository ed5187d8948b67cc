/*
 * Checks the exact power-off command line each build hands to its shell.
 */
#include "core/shutdown_line.h"

#include <gtest/gtest.h>

TEST(ShutdownLine, EachBuildRunsItsOwnPowerOffLine)
{
    EXPECT_EQ(shutdown_command_line(Build::Linux), "shutdown now");
    EXPECT_EQ(shutdown_command_line(Build::Windows), "shutdown /s /t 0");
}
