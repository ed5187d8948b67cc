#pragma once
// The Linux capture size of a demonstration: the screen size, unless the
// first line of "screensize.txt" (xrandr's output, written at start-up) gives
// a usable "current" size.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* capture_size_file = "screensize.txt";

// xrandr writes a few kilobytes; anything far beyond is not its output and is
// treated as a file that cannot be read.
inline constexpr std::size_t capture_size_file_limit = 1 << 20;

struct CaptureSizeChoice {
    std::string size_text;            // what follows "-s " on the encoder line
    std::vector<std::string> log;     // diagnostic log lines, in order
};

// The file's whole text, or nothing when there is no such file. A file that
// cannot be read or is larger than capture_size_file_limit gives "".
std::optional<std::string> read_capture_size_file(const std::string& path);

// The file's text as lines are shown: valid UTF-8 (bad bytes replaced), without
// a leading byte-order mark.
std::string capture_size_file_text(const std::string& bytes);

// Applies the rule to the file's text (nothing: no file) for a screen of
// `screen_width` by `screen_height`.
CaptureSizeChoice choose_capture_size(const std::optional<std::string>& file, int screen_width, int screen_height);
