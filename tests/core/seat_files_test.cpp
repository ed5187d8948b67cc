/*
 * Checks how seat lists become file bytes and back for each build. Linux writes UTF-8 with a
 * byte-order mark and LF line ends, and Windows writes the ANSI code page with CR LF. A mark found
 * on reading selects the encoding and is written back. Round trips must return the same entries,
 * even for invalid or very long input.
 */
#include "core/seat_files.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;
using namespace std::string_literals;

namespace {
// In these tests the Windows build is given this ISO 8859-1 codec as its ANSI code page, and
// characters outside it are written as '?'.
const AnsiCodec latin1 = latin1_codec();
}

TEST(SeatFiles, EachBuildWritesItsEncodingAndLineEnds)
{
    const Lines names = {"192.168.1.5", "小明", ""};
    EXPECT_EQ(encode_seat_file(Build::Linux, names), "\xEF\xBB\xBF" "192.168.1.5\n小明\n\n");
    // Windows: the ANSI code page (here ISO 8859-1, so the Chinese name has no characters in it).
    EXPECT_EQ(encode_seat_file(Build::Windows, {"192.168.1.5", "José", "小明"}, {}, latin1),
              "192.168.1.5\r\nJos\xE9\r\n??\r\n");
    // A codec whose conversions return the text unchanged and whose flag is set makes the Windows
    // build also begin the file with the UTF-8 mark.
    AnsiCodec utf8_page{[](const std::string& s) { return s; }, [](const std::string& s) { return s; }, true};
    EXPECT_EQ(encode_seat_file(Build::Windows, {"小明"}, {}, utf8_page), "\xEF\xBB\xBF小明\r\n");
    // An empty list is an empty file (Linux: the mark alone).
    EXPECT_EQ(encode_seat_file(Build::Linux, {}), "\xEF\xBB\xBF");
    // The Windows build writes no mark for an empty list, so its file is zero bytes.
    EXPECT_EQ(encode_seat_file(Build::Windows, {}, {}, latin1), "");
}

TEST(SeatFiles, LinesEndPerBuildAndAFinalBreakAddsNoEntry)
{
    struct Case {
        Build build;
        std::string bytes;
        Lines lines;
    };
    // Linux breaks only at LF and keeps a CR in the entry. Windows breaks at CR LF, lone LF or
    // lone CR, so "a\r\r\nb" reads as a, an empty entry, then b. In both builds a break at the end
    // adds no entry, so a lone break is one empty entry.
    const std::vector<Case> cases = {
        {Build::Linux, "", {}},
        {Build::Linux, "\xEF\xBB\xBF", {}},
        {Build::Linux, "a\nb\n", {"a", "b"}},
        {Build::Linux, "a\nb", {"a", "b"}},
        {Build::Linux, "a\n\nb\n", {"a", "", "b"}},
        {Build::Linux, "a\r\nb\rc\n", {"a\r", "b\rc"}},
        {Build::Linux, "\n", {""}},
        {Build::Windows, "a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
        {Build::Windows, "a\r\r\nb", {"a", "", "b"}},
        {Build::Windows, "a\r", {"a"}},
    };
    for (const Case& c : cases) {
        SeatFileText got = decode_seat_file(c.build, c.bytes, latin1);
        EXPECT_EQ(got.lines, c.lines) << (c.build == Build::Linux ? "linux: " : "windows: ") << c.bytes;
    }
}

TEST(SeatFiles, AMarkSelectsTheEncodingAndIsWrittenBack)
{
    struct Case {
        const char* what;
        std::string bytes;
        TextMark mark;
    };
    const std::vector<Case> cases = {
        {"utf-8", "\xEF\xBB\xBF\xE5\xB0\x8F\xE6\x98\x8E\nb\n", TextMark::Utf8},
        {"utf-16 le", "\xFF\xFE\x0F\x5C\x0E\x66\n\0b\0\n\0"s, TextMark::Utf16LE},
        {"utf-16 be", "\xFE\xFF\x5C\x0F\x66\x0E\0\n\0b\0\n"s, TextMark::Utf16BE},
    };
    for (Build build : {Build::Linux, Build::Windows}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SeatFileText got = decode_seat_file(build, c.bytes, latin1);
            EXPECT_EQ(got.lines, Lines({"小明", "b"}));
            ASSERT_EQ(got.mark, c.mark);
            // Linux must give back the read bytes exactly; the Windows build ends its lines with
            // CR LF, so only the lines are compared.
            std::string back = encode_seat_file(build, got.lines, got.mark, latin1);
            if (build == Build::Linux)
                EXPECT_EQ(back, c.bytes);
            else   // the same encoding and mark, with the build's CR LF
                EXPECT_EQ(decode_seat_file(Build::Windows, back, latin1).lines, got.lines);
        }
    }
    // The Windows build reads an unmarked file in the ANSI code page.
    SeatFileText ansi = decode_seat_file(Build::Windows, "Jos\xE9\r\n", latin1);
    EXPECT_EQ(ansi.lines, Lines({"José"}));
    EXPECT_FALSE(ansi.mark);
}

TEST(SeatFiles, OddInputRoundTripsInBothBuilds)
{
    Lines many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(i % 7 == 0 ? "" : "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    const std::vector<Lines> lists = {
        many,
        {std::string(100000, 'x'), "short"},
        {"bad \xFF\xFE utf-8 \xC3", "\xE5\xB0", "ok"},
        {"", "", ""},
    };
    for (const Lines& lines : lists) {
        EXPECT_EQ(decode_seat_file(Build::Linux, encode_seat_file(Build::Linux, lines)).lines, lines);
        // The ISO 8859-1 stand-in carries any byte through the Windows build's reading.
        Lines latin;
        for (const std::string& l : lines)
            latin.push_back(latin1.utf8_from_ansi(l));
        std::string bytes = encode_seat_file(Build::Windows, latin, {}, latin1);
        EXPECT_EQ(decode_seat_file(Build::Windows, bytes, latin1).lines, latin);
    }
    // Lone surrogates in UTF-16 survive a read and a write.
    const std::string lone = "\xFF\xFE\x00\xD8x\0\n\0"s;
    SeatFileText t = decode_seat_file(Build::Linux, lone);
    EXPECT_EQ(encode_seat_file(Build::Linux, t.lines, t.mark), lone);
}

TEST(SeatFiles, LineBreaksInsideAnEntryAreWrittenAsBlanks)
{
    const Lines names = {"a\r\nb", "c\nd", "e\rf", "g"};
    // A CR LF inside an entry becomes two blanks and a lone CR or LF becomes one, so the four
    // entries read back as four.
    EXPECT_EQ(encode_seat_file(Build::Linux, names), "\xEF\xBB\xBF" "a  b\nc d\ne f\ng\n");
    EXPECT_EQ(encode_seat_file(Build::Windows, names, {}, latin1), "a  b\r\nc d\r\ne f\r\ng\r\n");
    for (Build build : {Build::Linux, Build::Windows})
        EXPECT_EQ(decode_seat_file(build, encode_seat_file(build, names, {}, latin1), latin1).lines.size(), 4u);
}
