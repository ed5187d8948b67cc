#pragma once
// The elapsed-time clock shown on the record and demonstration buttons.
#include <string>

// "h:m:s" for `seconds` elapsed seconds (0 or more), each part a plain
// decimal number without leading zeros: 65 gives "0:1:5", 3725 "1:2:5".
std::string clock_text(long long seconds);

// A recorded demonstration repeats "onbroading" on every 15th tick, so that
// machines that missed "on" start watching.
bool is_onbroading_tick(long long tick);
