/*
 * Size arithmetic and seat labels for the tile pictures; the functions share no state.
 */
#include "core/picture_rules.h"

#include <algorithm>

PictureSize shrunk_picture_size(PictureSize source)
{
    if (source.width <= picture_width_limit)
        return source;
    // The height scales in integer arithmetic: 640 x 480 gives 100 x 75, and 150 x 1 gives 100 x
    // 0.
    return {picture_width_limit, source.height * picture_width_limit / source.width};
}

long long square_side(PictureSize picture) { return std::max(picture.width, picture.height); }

bool is_acceptable_picture_size(PictureSize picture)
{
    return picture.width > 0 && picture.height > 0 && picture.width <= picture_width_limit &&
           picture.height <= picture_height_limit;
}

std::string seat_picture_label(const std::vector<std::string>& names, long long seat)
{
    if (seat >= 0 && seat < static_cast<long long>(names.size()))
        return names[static_cast<size_t>(seat)];
    // A seat outside the list, a negative one too, gets a numbered label: seat 4 gives "学生:5".
    return "学生:" + std::to_string(seat + 1);
}
