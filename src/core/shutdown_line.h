#pragma once
// The command line a machine runs when its teacher tells it to shut down.
#include "core/build.h"

#include <string>

// Linux: "shutdown now", handed to the shell. Windows: "shutdown /s /t 0"; the
// program is started with everything after the first blank as its parameters,
// and Windows' shutdown does not accept "now", so it gets the switches that
// power the machine off at once.
std::string shutdown_command_line(Build build);
