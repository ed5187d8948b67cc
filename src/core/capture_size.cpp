/*
 * Chooses the screen-capture size text. read_capture_size_file gets a file's bytes and tells a
 * missing file (nothing) from an unreadable or oversized one (empty text). choose_capture_size
 * then takes the size that follows "current" on the text's first line, and falls back to the
 * screen's own size when that size is not usable. Each step of the parse is logged in choice.log.
 */
#include "core/capture_size.h"

#include "core/command_lines.h"
#include "core/utf8.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

std::u32string first_line(const std::u32string& text)
{
    const auto end = text.find_first_of(U"\r\n");
    return end == std::u32string::npos ? text : text.substr(0, end);
}

// White space and control characters at either end.
bool trimmed_away(char32_t c) { return c <= 0x20 || c == 0x7F; }

std::u32string trim(const std::u32string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && trimmed_away(s[b]))
        ++b;
    while (e > b && trimmed_away(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

}  // namespace

std::optional<std::string> read_capture_size_file(const std::string& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A status error counts as no file, so the screen's size is used and nothing is logged.
    if (ec || !std::filesystem::exists(status))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    // A file that exists but cannot be opened or read, or that grows past capture_size_file_limit,
    // gives empty text; the parse rejects that and logs the fallback.
    if (!in)
        return std::string();
    std::string bytes;
    char buffer[8192];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > capture_size_file_limit)
            return std::string();
    }
    if (in.bad())
        return std::string();
    return bytes;
}

std::string capture_size_file_text(const std::string& bytes)
{
    std::u32string text = utf32_from_utf8(bytes);
    if (!text.empty() && text.front() == U'\uFEFF')
        text.erase(0, 1);
    return utf8_from_utf32(text);
}

CaptureSizeChoice choose_capture_size(const std::optional<std::string>& file, int screen_width, int screen_height)
{
    CaptureSizeChoice choice;
    choice.size_text = size_text(screen_width, screen_height);
    if (!file)
        return choice;

    std::u32string text = utf32_from_utf8(*file);
    if (!text.empty() && text.front() == U'\uFEFF')
        text.erase(0, 1);
    const std::u32string line = first_line(text);
    choice.log.push_back(utf8_from_utf32(line));

    // What follows "current" and the one character after it; without a
    // "current", the text from the eighth character on (1-based positions).
    const auto found = line.find(U"current");
    // Example: in "a, current 1920 x 1080, b", "current" starts at index 3, so p is 4 and from is
    // 11, which skips "current" and the blank after it.
    const std::size_t p = found == std::u32string::npos ? 0 : found + 1;
    const std::size_t from = p + 8 - 1;   // 0-based start of character p + 8
    const std::u32string after = from < line.size() ? line.substr(from) : std::u32string();
    choice.log.push_back(utf8_from_utf32(after));

    const auto comma = after.find(U',');
    // Without a comma nothing is left, so the value is rejected.
    const std::u32string before_comma = comma == std::u32string::npos ? std::u32string() : after.substr(0, comma);
    choice.log.push_back(utf8_from_utf32(before_comma));

    std::u32string result;
    for (char32_t c : trim(before_comma))
        if (c != U' ')
            result += c;
    const std::string result_text = utf8_from_utf32(result);
    choice.log.push_back(result_text);

    const auto x = result.find(U'x');
    // "1920 x 1080" becomes "1920x1080": at least four characters, with an 'x' neither first nor
    // last, so it is accepted; "x1080" is not.
    const bool accepted = result.size() >= 4 && x != std::u32string::npos && x != 0 && x != result.size() - 1;
    if (accepted) {
        choice.log.push_back("用新的全屏参数：" + result_text);
        choice.size_text = result_text;
    } else {
        choice.log.push_back("新的全屏参数不合适：" + result_text);
        choice.log.push_back("用原来的全屏参数：" + choice.size_text);
    }
    return choice;
}
