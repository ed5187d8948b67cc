/*
 * Formats elapsed seconds as an unpadded h:m:s clock and picks every 15th tick, counting from tick
 * 0.
 */
#include "core/clock_text.h"

std::string clock_text(long long seconds)
{
    const long long hours = seconds / 3600;
    const long long minutes = (seconds / 60) % 60;
    const long long secs = seconds % 60;
    return std::to_string(hours) + ":" + std::to_string(minutes) + ":" + std::to_string(secs);
}

// Tick 0 counts as well, so the repeat also goes out on the very first tick.
bool is_onbroading_tick(long long tick) { return tick % 15 == 0; }
