#include "core/utf8.h"

namespace {

// The bytes from `at` on that belong to the sequence their first byte starts:
// the lead byte and the continuation bytes after it that fit (at least one
// byte in all), and whether they make the whole sequence.
struct Scan {
    std::size_t taken = 1;
    bool whole = false;
};

Scan scan(std::string_view bytes, std::size_t at, bool surrogates)
{
    const auto b = static_cast<unsigned char>(bytes[at]);
    if (b < 0x80)
        return {1, true};
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b == 0xE0) { len = 3; lo = 0xA0; }
    else if (b == 0xED) { len = 3; hi = surrogates ? 0xBF : 0x9F; }
    else if (b >= 0xE1 && b <= 0xEF) len = 3;
    else if (b == 0xF0) { len = 4; lo = 0x90; }
    else if (b == 0xF4) { len = 4; hi = 0x8F; }
    else if (b >= 0xF1 && b <= 0xF3) len = 4;
    if (len == 0)
        return {1, false};
    // Continuation bytes are taken while they fit; the first that does not
    // ends the sequence there.
    const std::size_t n = bytes.size();
    std::size_t k = 1;
    for (; k < len && at + k < n; ++k) {
        const auto c = static_cast<unsigned char>(bytes[at + k]);
        const unsigned char min = k == 1 ? lo : 0x80;
        const unsigned char max = k == 1 ? hi : 0xBF;
        if (c < min || c > max)
            break;
    }
    return {k, k == len};
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at)
{
    if (at >= bytes.size())
        return 0;
    const Scan s = scan(bytes, at, false);
    return s.whole ? s.taken : 0;
}

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const Scan s = scan(bytes, i, false);
        if (!s.whole)
            return false;
        i += s.taken;
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // The bytes of a broken sequence taken so far become one U+FFFD and
        // decoding goes on at the byte that did not fit.
        const Scan s = scan(bytes, i, false);
        if (s.whole)
            out.append(bytes.substr(i, s.taken));
        else
            out += replacement;
        i += s.taken;
    }
    return out;
}

std::optional<Utf8Char> decode_utf8_char(std::string_view bytes, std::size_t at, Utf8Surrogates surrogates)
{
    if (at >= bytes.size())
        return std::nullopt;
    const Scan s = scan(bytes, at, surrogates == Utf8Surrogates::Accepted);
    if (!s.whole)
        return std::nullopt;
    static constexpr unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = static_cast<unsigned char>(bytes[at]) & lead_bits[s.taken];
    for (std::size_t k = 1; k < s.taken; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3F);
    return Utf8Char{cp, s.taken};
}

void append_utf8(std::string& out, char32_t cp)
{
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

std::u32string utf32_from_utf8(std::string_view bytes)
{
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::optional<Utf8Char> c = decode_utf8_char(bytes, i);
        out += c ? c->code_point : U'\uFFFD';
        i += c ? c->length : 1;
    }
    return out;
}

std::string utf8_from_utf32(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text)
        append_utf8(out, cp);
    return out;
}
