// Seat files of the Windows build: one entry per line, CR LF after every
// entry, in the system's ANSI code page; written and read back here with the
// conversions the program uses.
#include "platform/text_codepage.h"
#include "platform/windows/wide_text.h"
#include "wtest_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {
std::string seat_file_bytes(const std::vector<std::string>& entries)
{
    std::string bytes;
    for (const auto& e : entries)
        bytes += ansi_from_utf8(e) + "\r\n";
    return bytes;
}

std::vector<std::string> seat_file_entries(const std::string& bytes)
{
    // A line ends at CR LF, at LF or at a lone CR; the last break adds no entry.
    std::vector<std::string> entries;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            entries.push_back(utf8_from_ansi(line));
            line.clear();
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        entries.push_back(utf8_from_ansi(line));
    return entries;
}

TEST(AnsiCodePage, RoundTripsWhatTheCodePageHolds)
{
    const char* texts[] = {"", "192.168.1.23", "Zo\xc3\xab M\xc3\xbcller", "caf\xc3\xa9 \xe2\x82\xac 5", "a\tb"};
    for (const char* t : texts)
        EXPECT_EQ(utf8_from_ansi(ansi_from_utf8(t)), t) << t;
}

TEST(AnsiCodePage, Windows1252BytesAndTheDefaultCharacter)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "ANSI code page is " << GetACP();
    EXPECT_FALSE(ansi_code_page_is_utf8());
    EXPECT_EQ(ansi_from_utf8("caf\xc3\xa9 \xe2\x82\xac"), "caf\xe9 \x80");
    EXPECT_EQ(utf8_from_ansi("\xe9\x80\xfc"), "\xc3\xa9\xe2\x82\xac\xc3\xbc");
    // Chinese names do not fit code page 1252: they become the default character.
    EXPECT_EQ(ansi_from_utf8("\xe5\xbc\xa0\xe4\xb8\x89 A"), "?? A");
}

TEST(SeatFile, WrittenWithCrLfInTheAnsiCodePageAndReadBack)
{
    const std::vector<std::string> names = {"Zo\xc3\xab", "", "caf\xc3\xa9", "192.168.1.7"};
    std::wstring path = remove_at_exit(test_folder() + unique_name(L"newname") + L".txt");
    {
        std::ofstream out(std::filesystem::path(path), std::ios::binary);
        out << seat_file_bytes(names);
    }
    std::string bytes = read_file(path);
    if (GetACP() == 1252)
        EXPECT_EQ(bytes, std::string("Zo\xeb\r\n\r\ncaf\xe9\r\n192.168.1.7\r\n"));
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(seat_file_entries(bytes), names);
}

TEST(SeatFile, ReadingAcceptsLfAndLoneCr)
{
    EXPECT_EQ(seat_file_entries("a\nb\rc\r\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(seat_file_entries("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(seat_file_entries("").empty());
}
}  // namespace
