#pragma once
// The time stamp that names recordings: "yyyy-mm-dd_HH-MM-ss" in the
// program's own notation, that is four-digit year, two-digit month and day,
// an underscore, then two-digit hour (24-hour clock), minute and second.
#include <string>

struct DateFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "2024-06-30_14-05-09" for 14:05:09 on 30 June 2024.
std::string recording_time_stamp(const DateFields& when);
