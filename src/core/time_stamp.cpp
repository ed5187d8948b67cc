/*
 * Formats the six fields zero-padded through a 64-byte buffer into a string.
 */
#include "core/time_stamp.h"

#include <cstdio>

std::string recording_time_stamp(const DateFields& when)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d", when.year, when.month, when.day, when.hour,
                  when.minute, when.second);
    return text;
}
