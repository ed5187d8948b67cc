#pragma once
// The capture file of the sound recording, beside the copies kept of it for
// their conversions. A conversion reads a copy; the capture file is written
// anew by the next recording only once nothing else can be reading it.
#include <filesystem>

// Keeps the capture `capture` also as `kept`: a second name of the same
// file, or, where the file system has none (FAT, some network shares), the
// capture itself renamed. True when `kept` holds the capture.
bool keep_capture(const std::filesystem::path& capture, const std::filesystem::path& kept);

// Deletes the capture file before a recording writes it anew. False when a
// file of that name is still there: it could not be deleted (on Windows, a
// program still reads it or another name of it), and a recording written
// into it would write into what that program reads.
bool free_capture_file(const std::filesystem::path& capture);
