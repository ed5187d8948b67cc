#pragma once
// The names of recordings in the recordings folder. Two recordings made
// within one second have the same time stamp: the second one must not
// overwrite the first or be refused because its name is taken.
#include <functional>
#include <string>

// `name` itself when it is not taken; otherwise the first of name with "_2",
// "_3", ... before its extension (the last dot after the last path
// delimiter) that is not taken.
std::string free_file_name(const std::string& name, const std::function<bool(const std::string&)>& taken);

// The name a recording's capture file is kept under until its mp3 is made,
// and for good when the mp3 could not be made: beside the capture file, its
// name with "_" and the mp3's file name before its extension
// ("recordfile.wav" and "/r/2026-12-12_10-00-00_2.mp3" give
// "recordfile_2026-12-12_10-00-00_2.wav").
std::string kept_capture_name(const std::string& capture, const std::string& mp3);

// The mp3's file name without its extension that `kept` (a file name
// beside `capture`, without a folder) was kept for; empty when it is no
// kept capture of that capture file.
std::string kept_capture_mp3_stem(const std::string& capture, const std::string& kept);
