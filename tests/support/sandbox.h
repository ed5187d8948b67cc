#pragma once
#include <gtest/gtest.h>
#include <string>

// True inside the private namespaces that scripts/sandbox creates: a network
// namespace holding only our own interfaces, a PID namespace and a private
// mount namespace. Tests that bind sockets, broadcast or signal processes
// must not run anywhere else.
bool in_sandbox();
std::string sandbox_problem();

#define REQUIRE_SANDBOX()                                                                 \
    do {                                                                                  \
        if (!in_sandbox())                                                                \
            GTEST_FAIL() << "run through scripts/test (sandbox): " << sandbox_problem();  \
    } while (0)
