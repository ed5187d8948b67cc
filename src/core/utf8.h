#pragma once
// UTF-8 in one place: telling well-formed sequences from malformed ones,
// replacing the malformed ones, and converting to and from code points.
// Well-formed means no overlong forms, no surrogates and nothing above
// U+10FFFF, unless a function says otherwise.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The length of the well-formed sequence that starts at `at`, or 0 when the
// bytes there start none (or `at` is at or past the end).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, replacing each malformed sequence (each maximal invalid
// prefix, or a single stray byte) by U+FFFD. The same bytes always give the
// same text, which the repeat filter relies on.
std::string decode_utf8_lossy(std::string_view bytes);

// One character at `at`: its code point and its length in bytes, or nothing
// when the bytes there start no well-formed sequence. With
// Utf8Surrogates::Accepted the encoded surrogates ED A0..BF .. count as
// characters too (generalised UTF-8, which UTF-16 with lone surrogates gives).
enum class Utf8Surrogates { Rejected, Accepted };
struct Utf8Char {
    char32_t code_point = 0;
    std::size_t length = 0;
};
std::optional<Utf8Char> decode_utf8_char(std::string_view bytes, std::size_t at,
                                         Utf8Surrogates surrogates = Utf8Surrogates::Rejected);

// Appends the code point's UTF-8 bytes (surrogates are written as they are).
void append_utf8(std::string& out, char32_t code_point);

// UTF-8 to code points; each byte that does not start a well-formed sequence
// becomes one U+FFFD. Unlike decode_utf8_lossy, a truncated sequence gives one
// U+FFFD per byte: "\xE4\xB8" gives two.
std::u32string utf32_from_utf8(std::string_view bytes);

// Code points to UTF-8.
std::string utf8_from_utf32(std::u32string_view text);
