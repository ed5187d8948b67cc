#pragma once
// Sizes of the small pictures machines broadcast for the teacher's tiles.
#include <string>
#include <vector>

struct PictureSize {
    long long width = 0;
    long long height = 0;
    bool operator==(const PictureSize&) const = default;
};

// A picture is sent at most this wide; a received one wider than this, or
// higher than the height limit, is not decoded at all, so that no datagram
// can make the receiver allocate a huge bitmap.
inline constexpr long long picture_width_limit = 100;
inline constexpr long long picture_height_limit = 2048;

// The size a picture is sent at: wider than 100 becomes 100 x (h*100 div w),
// truncating; anything at most 100 wide keeps its size.
PictureSize shrunk_picture_size(PictureSize source);

// The side of the square a received picture is shown in: its larger side.
long long square_side(PictureSize picture);

// Whether a received picture of this (declared) size may be decoded.
bool is_acceptable_picture_size(PictureSize picture);

// The text drawn under a seat's picture: its name, or "学生:" and the 1-based
// seat number when the seat has no name entry.
std::string seat_picture_label(const std::vector<std::string>& names, long long seat);
