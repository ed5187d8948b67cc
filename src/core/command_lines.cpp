/*
 * Builds the command lines handed to the shell for both builds. Linux values pass through
 * shell_word or shell_double_quoted, and both fall back to single_quoted. encoder_command_line
 * takes a file name already quoted by mp4_recording_file through quoted_file_name. writes_mp4
 * reads such a line back by looking for the word pair "-f mp4".
 */
#include "core/command_lines.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace {

bool is_plain_byte(unsigned char c)
{
    if (c >= 0x80)
        return true;   // UTF-8 sequences carry no meaning for the shell
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '_': case '@': case '%': case '+': case '=': case ':': case ',': case '.': case '/': case '-':
    // A leading "~" only expands to a home folder, as users who type
    // "~/视频/" into the folder field expect.
    case '~':
        return true;
    default:
        return false;
    }
}

std::string single_quoted(const std::string& value)
{
    std::string out = "'";
    // Nothing is special inside single quotes, so a quote is written as close, escaped quote,
    // reopen: it's becomes 'it'\''s'.
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

}  // namespace

bool is_shell_plain(const std::string& value)
{
    for (unsigned char c : value)
        if (!is_plain_byte(c))
            return false;
    return true;
}

std::string shell_word(const std::string& value)
{
    // An empty value comes back empty rather than as '', so it adds no word to the line.
    if (value.empty() || is_shell_plain(value))
        return value;
    return single_quoted(value);
}

std::string shell_double_quoted(const std::string& value)
{
    // "/home/a b/x.mp4" stays in double quotes; a name holding $HOME is single-quoted instead, so
    // the shell does not expand it.
    if (value.find_first_of("$`\\\"") == std::string::npos)
        return "\"" + value + "\"";
    return single_quoted(value);
}

int screen_dimension(double reported)
{
    // The negated test also sends NaN to 0, because every comparison with NaN is false.
    if (!(reported > 0))
        return 0;
    // The clamp comes before the cast, since casting a value beyond int's range is undefined;
    // 1919.9 truncates to 1919.
    if (reported >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(reported));
}

std::string size_text(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string quoted_file_name(Build build, const std::string& path)
{
    if (build == Build::Linux)
        return shell_double_quoted(path);
    // Windows names are wrapped as they are, with no escaping of any character inside.
    return "\"" + path + "\"";
}

std::string mp4_recording_file(Build build, const std::string& mp4folder, const std::string& stamp)
{
    // The parts are joined with nothing between them, so a folder without a trailing "/" runs
    // straight into the stamp.
    return quoted_file_name(build, mp4folder + stamp + ".mp4");
}

std::string encoder_command_line(Build build, const std::string& capture_size,
                                 const std::string& quoted_recording_file)
{
    std::string line;
    if (build == Build::Windows) {
        line = "ffmpeg -threads 4 -f dshow -i audio=virtual-audio-capturer:video=screen-capture-recorder: -r 30 "
               "-c:v libx264 -s " +
               capture_size + "  -b:v 2000k -f mpegts -tune zerolatency -preset ultrafast " + stream_address;
    } else {
        // Only the Linux line quotes the capture size; the Windows line inserts it as given.
        line = "ffmpeg -f alsa -i pulse -f x11grab -s " + shell_word(capture_size) +
               " -i :0.0 -r 30 -vcodec libx264  -b:v 2000k -preset:v ultrafast -tune:v zerolatency -f h264 "
               "-max_delay 1 -g 5 -b 7000000 " +
               stream_address;
    }
    if (!quoted_recording_file.empty())
        line += " -f mp4 " + quoted_recording_file;
    // "&" runs the command in the background, and ":" is the shell's no-op command after it.
    if (build == Build::Linux)
        line += " &:";
    return line;
}

bool writes_mp4(const std::string& line)
{
    std::istringstream words(line);
    std::string word, before;
    // Words are split on whitespace and compared whole, so "-f mp4" counts but "-fmp4" does not.
    while (words >> word) {
        if (before == "-f" && word == "mp4")
            return true;
        before = word;
    }
    return false;
}

std::string player_command_line(Build build)
{
    std::string line = std::string("ffplay -window_title \"桌面分享\" -fs ") + stream_address +
                       " -fflags nobuffer -analyzeduration 100000 ";
    if (build == Build::Linux)
        line += " &:";
    return line;
}

std::string recorder_command_line(const std::string& quoted_file)
{
    // quoted_file goes in untouched, so the caller's quoting is all that guards it.
    return "nohup ffmpeg -f alsa -i pulse -codec:a libmp3lame -b:a 128k -f mp3 " + quoted_file + " -y " + " &:";
}

std::string mp3_conversion_command_line(const std::string& wav, const std::string& name)
{
    // Both values are inserted as given; only name is wrapped in double quotes.
    return "ffmpeg -i " + wav + " -codec:a libmp3lame -qscale:a 3 -f mp3 \"" + name + "\"";
}

std::string help_viewer_command_line(const std::string& path) { return "evince " + shell_word(path) + " &"; }

std::string folder_command_line(const std::string& folder) { return "nautilus " + shell_word(folder) + " &:"; }

std::string chmod_command_line(const std::string& path) { return "chmod u+x " + shell_word(path); }
