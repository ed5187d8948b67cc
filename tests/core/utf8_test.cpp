/*
 * Checks the UTF-8 helpers: measuring and decoding one sequence, with overlong forms, surrogates
 * and truncation rejected. It also converts whole strings to code points with one replacement per
 * bad byte, and encodes code points back to bytes, lone surrogates included.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, SequenceLength)
{
    const struct {
        std::string bytes;
        std::size_t at;
        std::size_t length;
    } table[] = {
        {"a", 0, 1},
        {"a", 1, 0},                       // at the end
        {"x\xC3\xA9", 1, 2},
        {"\xE4\xB8\xAD", 0, 3},
        {"\xE4\xB8\xAD", 1, 0},            // a continuation byte starts nothing
        {"\xF0\x9F\x98\x80", 0, 4},
        {"\xF4\x8F\xBF\xBF", 0, 4},        // U+10FFFF
        {"\xE0\x9F\x80", 0, 0},            // overlong
        {"\xED\x9F\xBF", 0, 3},            // U+D7FF
        {"\xED\xA0\x80", 0, 0},            // a surrogate
        {"\xF0\x9F\x98", 0, 0},            // truncated
    };
    // A length of 0 means no valid sequence starts at that offset, including the offset one past
    // the end.
    for (const auto& c : table)
        EXPECT_EQ(utf8_sequence_length(c.bytes, c.at), c.length) << c.bytes << " at " << c.at;
}

TEST(Utf8, DecodeOneCharacter)
{
    auto c = decode_utf8_char("a\xF0\x9F\x98\x80", 1);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->code_point, U'\U0001F600');
    EXPECT_EQ(c->length, 4u);

    // Encoded surrogates only when asked for.
    EXPECT_FALSE(decode_utf8_char("\xED\xA0\x80", 0).has_value());
    c = decode_utf8_char("\xED\xA0\x80", 0, Utf8Surrogates::Accepted);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->code_point, char32_t{0xD800});
    EXPECT_EQ(c->length, 3u);
    // Accepting surrogates does not relax the other rules: the overlong two-byte form is still
    // refused.
    EXPECT_FALSE(decode_utf8_char("\xC0\xAF", 0, Utf8Surrogates::Accepted).has_value());
}

TEST(Utf8, CodePointsReplaceEachBadByte)
{
    // utf32_from_utf8 gives one U+FFFD for each byte that starts no valid sequence, so a truncated
    // three-byte sequence yields two and an encoded surrogate yields three.
    const std::pair<std::string, std::u32string> table[] = {
        {"", U""},
        {"a中\xF0\x9F\x98\x80", U"a中\U0001F600"},
        {"\xE4\xB8", U"\uFFFD\uFFFD"},     // decode_utf8_lossy gives one U+FFFD here
        {"\xE4\xB8x", U"\uFFFD\uFFFDx"},
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& [bytes, text] : table)
        EXPECT_EQ(utf32_from_utf8(bytes), text) << bytes;
}

TEST(Utf8, CodePointsBackToBytes)
{
    EXPECT_EQ(utf8_from_utf32(U"a\u00E9中\U0001F600\U0010FFFF"), "a\xC3\xA9中\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
    std::string lone;
    append_utf8(lone, 0xDC00);
    EXPECT_EQ(lone, "\xED\xB0\x80");
}

}  // namespace
