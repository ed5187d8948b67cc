#include "core/capture_size.h"

#include "core/command_lines.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// UTF-8 to code points; a byte that does not start a well-formed sequence
// becomes U+FFFD.
std::u32string decode(const std::string& bytes)
{
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (c < 0x80) {
            out += c;
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1; cp = c & 0x1F; min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2; cp = c & 0x0F; min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3; cp = c & 0x07; min = 0x10000;
        } else {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        bool ok = i + static_cast<std::size_t>(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += cp;
        i += 1 + extra;
    }
    return out;
}

std::string encode(const std::u32string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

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
    if (ec || !std::filesystem::exists(status))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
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
    std::u32string text = decode(bytes);
    if (!text.empty() && text.front() == U'\uFEFF')
        text.erase(0, 1);
    return encode(text);
}

CaptureSizeChoice choose_capture_size(const std::optional<std::string>& file, int screen_width, int screen_height)
{
    CaptureSizeChoice choice;
    choice.size_text = size_text(screen_width, screen_height);
    if (!file)
        return choice;

    std::u32string text = decode(*file);
    if (!text.empty() && text.front() == U'\uFEFF')
        text.erase(0, 1);
    const std::u32string line = first_line(text);
    choice.log.push_back(encode(line));

    // What follows "current" and the one character after it; without a
    // "current", the text from the eighth character on (1-based positions).
    const auto found = line.find(U"current");
    const std::size_t p = found == std::u32string::npos ? 0 : found + 1;
    const std::size_t from = p + 8 - 1;   // 0-based start of character p + 8
    const std::u32string after = from < line.size() ? line.substr(from) : std::u32string();
    choice.log.push_back(encode(after));

    const auto comma = after.find(U',');
    const std::u32string before_comma = comma == std::u32string::npos ? std::u32string() : after.substr(0, comma);
    choice.log.push_back(encode(before_comma));

    std::u32string result;
    for (char32_t c : trim(before_comma))
        if (c != U' ')
            result += c;
    const std::string result_text = encode(result);
    choice.log.push_back(result_text);

    const auto x = result.find(U'x');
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
