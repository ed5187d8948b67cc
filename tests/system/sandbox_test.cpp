#include "sandbox.h"

TEST(Sandbox, SystemTestsRunInsideIt) { REQUIRE_SANDBOX(); }
