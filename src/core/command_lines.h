#pragma once
// The command lines this program hands to the shell: the screen encoder and
// player of a demonstration, the sound recorder and converter, the help
// viewer, the folder window and the small Linux helpers. Where the two builds
// differ the build is a parameter, so both are checked on either machine.
//
// Linux lines go through the shell. Every value that is not part of a fixed
// piece (a folder, a file name, the capture size) is quoted for the shell
// when it holds anything beyond a plain path, so that no folder name or
// capture-size text can start a further command. Plain values are left as
// they are, which keeps the usual lines exactly as other machines and
// scripts know them.
#include "core/build.h"

#include <string>

// The screen stream of a demonstration (multicast group, port 7667).
inline constexpr const char* stream_address = "udp://234.234.234.234:7667";

// Linux start-up: writes the capture-size file.
inline constexpr const char* capture_size_command_line = "xrandr > screensize.txt";

// ---- Linux shell quoting ---------------------------------------------------

// True when every byte of `value` is a letter, a digit, one of _ @ % + = : , . / - ~
// or part of a non-ASCII UTF-8 character: such a text means the same to the
// shell with or without quotes.
bool is_shell_plain(const std::string& value);

// `value` itself when it is plain or empty; otherwise `value` in single quotes
// (each single quote inside written as '\'').
std::string shell_word(const std::string& value);

// `value` between double quotation marks, as the lines name files; when the
// text holds a character that is special inside double quotes ($ ` \ "),
// single quotes are used instead, so the shell still passes it unchanged.
std::string shell_double_quoted(const std::string& value);

// ---- sizes -------------------------------------------------------------------

// A screen dimension as the platform reports it, truncated towards zero.
int screen_dimension(double reported);

// "1920x1080".
std::string size_text(int width, int height);

// ---- demonstration -----------------------------------------------------------

// A file name as the build's command lines carry it: between double quotation
// marks (Linux: quoted safely for the shell, see shell_double_quoted).
std::string quoted_file_name(Build build, const std::string& path);

// The quoted mp4 file of a recorded demonstration: `mp4folder` + `stamp` +
// ".mp4", joined with nothing between them.
std::string mp4_recording_file(Build build, const std::string& mp4folder, const std::string& stamp);

// The encoder line. `capture_size` is W "x" H (Windows) or the capture-size
// text (Linux). `quoted_recording_file` (from mp4_recording_file) adds the mp4
// output; empty means no recording. Linux lines end with " &:".
std::string encoder_command_line(Build build, const std::string& capture_size,
                                 const std::string& quoted_recording_file);

// True when a command line, or a program's arguments joined by blanks, writes
// an mp4 file ("-f mp4"). Asked to quit, such a program still has to encode
// what it holds and write the file's index; killed before, the file is lost.
bool writes_mp4(const std::string& line);

// The player line; Linux lines end with " &:" after the line's own blank.
std::string player_command_line(Build build);

// ---- sound recording -----------------------------------------------------------

// Linux recorder: "nohup ffmpeg ... -f mp3 " + quoted file + " -y " + " &:".
// `quoted_file` is the file as quoted_file_name gives it.
std::string recorder_command_line(const std::string& quoted_file);

// Windows: converts the captured wav file into the mp3 file `name`.
std::string mp3_conversion_command_line(const std::string& wav, const std::string& name);

// ---- help, folders, desktop entry (Linux) ------------------------------------------

// "evince " + path + " &".
std::string help_viewer_command_line(const std::string& path);
// "nautilus " + folder + " &:".
std::string folder_command_line(const std::string& folder);
// "chmod u+x " + path.
std::string chmod_command_line(const std::string& path);
