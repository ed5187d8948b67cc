#pragma once
// Pieces of the role layout that are plain arithmetic or text.
#include "core/build.h"

#include <optional>
#include <string>

// Windows build: the window height that keeps the tool bar (height
// `tools_height`, top `tools_top` inside the top bar) inside a window of
// `height`; nothing when `height` suffices. The Linux build has no such rule.
std::optional<int> minimum_window_height(Build build, double tools_height, double tools_top, int height);

// The left edge that centres a window of `window_width` on a screen of
// `screen_width` (truncated), dividing toward zero: 670 for 580 on 1920,
// -40 for 580 on 500.
int centred_left(double screen_width, int window_width);

// The demonstrate button's idle caption and its shown caption after the
// role layout: a teacher's idle caption holds "教师" once, at its front; a
// student's holds none, and the button shows it whatever it showed before.
struct DemoCaptions {
    std::string encodestr;   // the idle caption
    std::string shown;       // the caption of the button
};
DemoCaptions teacher_captions(const std::string& encodestr, const std::string& shown);
DemoCaptions student_captions(const std::string& encodestr, const std::string& shown);

// `text` with every "教师" removed.
std::string without_teacher_word(const std::string& text);
