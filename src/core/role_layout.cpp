/*
 * Arithmetic and text rules of the role layout: a floor for the window height, a centring offset,
 * and the demonstrate button's captions, which gain or lose "教师".
 */
#include "core/role_layout.h"

#include <cmath>

namespace {
const std::string teacher_word = "教师";
}

std::optional<int> minimum_window_height(Build build, double tools_height, double tools_top, int height)
{
    if (build != Build::Windows)
        return std::nullopt;
    // A tool bar 40 high at top 10 needs 40 + 17 = 57, so a height of 50 gives 40 + 19 = 59.
    if (!(tools_height + 1.7 * tools_top > height))
        return std::nullopt;
    // Halves go to the even neighbour (the default rounding mode).
    return static_cast<int>(std::trunc(tools_height)) + static_cast<int>(std::nearbyint(1.7 * tools_top + 2));
}

int centred_left(double screen_width, int window_width)
{
    // The screen width is truncated first: 1919.6 with a window of 580 gives (1919 - 580) / 2 =
    // 669.
    const long long w = static_cast<long long>(std::trunc(screen_width));
    return static_cast<int>((w - window_width) / 2);
}

std::string without_teacher_word(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(teacher_word, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        pos = hit + teacher_word.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

DemoCaptions teacher_captions(const std::string& encodestr, const std::string& shown)
{
    DemoCaptions c{encodestr, shown};
    // The shown caption follows the idle caption when it equals that caption with or without "教师";
    // otherwise it is kept. "演示" shown as "演示" gives "教师演示" for both, and a second call leaves
    // that result unchanged.
    if (c.shown == c.encodestr)
        c.shown = without_teacher_word(c.encodestr);
    c.encodestr = without_teacher_word(c.encodestr);
    if (c.shown == c.encodestr)
        c.shown = teacher_word + c.shown;
    c.encodestr = teacher_word + c.encodestr;
    return c;
}

DemoCaptions student_captions(const std::string& encodestr, const std::string& shown)
{
    (void)shown;   // replaced whatever it showed
    const std::string idle = without_teacher_word(encodestr);
    return {idle, idle};
}
