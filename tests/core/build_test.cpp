/*
 * Checks that this_build names the platform the test is compiled for.
 */
#include "core/build.h"

#include <gtest/gtest.h>

TEST(Build, ThisBuildMatchesTheCompiler)
{
#ifdef _WIN32
    EXPECT_EQ(this_build, Build::Windows);
#else
    EXPECT_EQ(this_build, Build::Linux);
#endif
}
