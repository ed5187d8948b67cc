/*
 * Reads and writes the seat files as lists of UTF-8 entries. decode_seat_file takes the encoding
 * from a leading mark, or else from the build and the ANSI codec, converts the text to UTF-8 and
 * splits it into lines. encode_seat_file joins the entries with the build's line break and
 * converts them back. Passing the mark that decoding returned to encoding keeps the file's
 * encoding. Both UTF-16 converters carry surrogate code points, so lone surrogates survive a round
 * trip.
 */
#include "core/seat_files.h"

#include "core/utf8.h"

#include <cstdint>

namespace {

constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";

// Seat files keep surrogate code points (ED A0..BF ..), so that UTF-16 text
// with lone surrogates goes through unchanged.
std::optional<Utf8Char> decode_utf8_at(std::string_view s, size_t pos)
{
    return decode_utf8_char(s, pos, Utf8Surrogates::Accepted);
}

std::string utf8_from_utf16(std::string_view bytes, bool big_endian)
{
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    const size_t units = bytes.size() / 2;   // a stray last byte carries no character
    const auto unit = [&](size_t i) -> uint32_t {
        unsigned char a = static_cast<unsigned char>(bytes[2 * i]);
        unsigned char b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unit(i);
        // A high surrogate followed by a low one combines: D83D DE00 gives 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        append_utf8(out, u);   // lone surrogates too
    }
    return out;
}

std::string utf16_from_utf8(std::string_view text, bool big_endian)
{
    std::string out;
    out.reserve(text.size() * 2);
    const auto put = [&](uint32_t u) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        if (big_endian)
            out += hi, out += lo;
        else
            out += lo, out += hi;
    };
    for (size_t pos = 0; pos < text.size();) {
        std::optional<Utf8Char> d = decode_utf8_at(text, pos);
        // Each byte that starts no valid sequence becomes one U+FFFD, and decoding resumes at the
        // next byte.
        if (!d) {
            put(0xFFFD);
            ++pos;
            continue;
        }
        // Code points above 0xFFFF become a surrogate pair, the reverse of the reading side. An
        // encoded lone surrogate lies below 0x10000, so it goes out as one unit.
        if (d->code_point >= 0x10000) {
            put(0xD800 + ((d->code_point - 0x10000) >> 10));
            put(0xDC00 + ((d->code_point - 0x10000) & 0x3FF));
        } else {
            put(d->code_point);
        }
        pos += d->length;
    }
    return out;
}

std::vector<std::string> split_lines(Build build, std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // On Linux a CR is ordinary text and stays inside the entry. On Windows, CR LF counts as a
        // single break.
        if (c == '\n' || (build == Build::Windows && c == '\r')) {
            lines.emplace_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Text after the last break becomes the final entry; a trailing break adds none, and empty
    // text gives no entries.
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace

SeatFileText decode_seat_file(Build build, std::string_view bytes, const AnsiCodec& ansi)
{
    SeatFileText out;
    std::string text;
    if (bytes.substr(0, 3) == utf8_mark) {
        out.mark = TextMark::Utf8;
        text = bytes.substr(3);
    } else if (bytes.substr(0, 2) == "\xFF\xFE") {
        out.mark = TextMark::Utf16LE;
        text = utf8_from_utf16(bytes.substr(2), false);
    } else if (bytes.substr(0, 2) == "\xFE\xFF") {
        out.mark = TextMark::Utf16BE;
        text = utf8_from_utf16(bytes.substr(2), true);
    } else if (build == Build::Windows && ansi.utf8_from_ansi) {
        text = ansi.utf8_from_ansi(std::string(bytes));
    } else {
        // Unmarked bytes on Linux, or on Windows without a converter, are kept exactly as they
        // are.
        text = bytes;
    }
    out.lines = split_lines(build, text);
    return out;
}

std::string encode_seat_file(Build build, const std::vector<std::string>& lines, std::optional<TextMark> mark,
                             const AnsiCodec& ansi)
{
    const std::string_view line_break = build == Build::Windows ? "\r\n" : "\n";
    std::string text;
    for (const std::string& line : lines) {
        for (char c : line)
            text += (c == '\r' || c == '\n') ? ' ' : c;
        text += line_break;
    }
    // An unmarked Linux list is written as UTF-8 with the mark, so the file is marked the next
    // time it is read.
    if (!mark && build == Build::Linux)
        mark = TextMark::Utf8;
    if (!mark) {
        // On Windows without a mark the text goes out in the ANSI code page, or unchanged when no
        // converter is given. The UTF-8 mark is added when that code page is UTF-8.
        std::string body = ansi.ansi_from_utf8 ? ansi.ansi_from_utf8(text) : text;
        return ansi.ansi_is_utf8 ? std::string(utf8_mark) + body : body;
    }
    switch (*mark) {
    case TextMark::Utf8:
        return std::string(utf8_mark) + text;
    case TextMark::Utf16LE:
        return "\xFF\xFE" + utf16_from_utf8(text, false);
    case TextMark::Utf16BE:
        return "\xFE\xFF" + utf16_from_utf8(text, true);
    }
    return text;
}

AnsiCodec latin1_codec()
{
    AnsiCodec codec;
    codec.ansi_from_utf8 = [](const std::string& utf8) {
        std::string out;
        for (size_t pos = 0; pos < utf8.size();) {
            std::optional<Utf8Char> d = decode_utf8_at(utf8, pos);
            // Invalid bytes and characters above U+00FF each become one '?': "é" (C3 A9) gives
            // byte E9, and "€" gives "?".
            out += (d && d->code_point <= 0xFF) ? static_cast<char>(d->code_point) : '?';
            pos += d ? d->length : 1;
        }
        return out;
    };
    codec.utf8_from_ansi = [](const std::string& bytes) {
        std::string out;
        for (char c : bytes)
            append_utf8(out, static_cast<unsigned char>(c));
        return out;
    };
    return codec;
}
