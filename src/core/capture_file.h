#pragma once
// The capture file of the sound recording, beside the copies kept of it for
// their conversions. A conversion reads its kept copy, never the capture
// file itself, so the next recording writes the capture file anew at once
// however long the conversion before it takes.
#include "core/build.h"

#include <filesystem>
#include <string>

// Keeps the capture `capture` also as `kept`, for its conversion to read.
// Linux: a second name of the same file (the capture file stays, and the
// next start's deletion of it leaves the kept name whole); where the file
// system has none (FAT, some network shares), the capture itself renamed.
// Windows: always renamed. There a file that a program reads cannot be
// deleted under any of its names, so a second name would keep the next
// recording from freeing the capture file until the conversion ends.
// Never over another kept capture. True when `kept` holds the capture.
bool keep_capture(Build build, const std::filesystem::path& capture, const std::filesystem::path& kept);

// Deleting the capture file before a recording writes it anew.
struct FreedCapture {
    enum class Outcome {
        Free,        // no file of that name is left
        Held,        // still there in a folder that can be written: a program
                     // (on Windows, a conversion of an older run) still has it
        NotWritable  // its folder cannot be written: `reason` says why
    };
    Outcome outcome = Outcome::Free;
    std::string reason;
};
FreedCapture free_capture_file(const std::filesystem::path& capture);
