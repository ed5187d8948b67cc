// This run's GUID and the program's own path, as the Windows build gets them.
#include "platform/guid.h"
#include "platform/windows/system_windows.h"
#include "platform/windows/wide_text.h"
#include "wtest_support.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <regex>
#include <set>

namespace {
// 38 characters are 32 hex digits, 4 hyphens and 2 braces. The two functions alternate so both are
// checked, and 20 distinct texts in the set show no repeat.
TEST(WindowsGuid, ThirtyEightUpperCaseCharactersAndNewEachTime)
{
    const std::regex form(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string text = i % 2 ? windows_new_guid_text() : new_system_guid_text();
        EXPECT_EQ(text.size(), 38u);
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(WindowsGuid, SameTextAsTheSystemWritesForTheSameGuid)
{
    // The samples are a default-initialized GUID, a fixed one and a random one from UuidCreate.
    GUID samples[3] = {};
    samples[1] = GUID{0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    UuidCreate(&samples[2]);
    for (const GUID& id : samples) {
        wchar_t system_text[64] = L"";
        // StringFromGUID2 returns 39 because its count includes the terminating null.
        ASSERT_EQ(StringFromGUID2(id, system_text, 64), 39);
        EXPECT_EQ(windows_guid_text(id), utf8_from_wide(system_text));
    }
    // Data1, Data2 and Data3 come first; the eight final bytes follow in order, with a hyphen
    // after the first two.
    EXPECT_EQ(windows_guid_text(samples[1]), "{01234567-89AB-CDEF-FEDC-BA9876543210}");
}

TEST(WindowsProgramPath, IsTheFullPathOfThisExecutable)
{
    std::string path = windows_program_path();
    // A size above 3 keeps the substr calls in range. The path must begin with a drive letter
    // followed by ":\".
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
    EXPECT_EQ(path.substr(path.size() - std::string("\\test_windows.exe").size()), "\\test_windows.exe");
    EXPECT_TRUE(file_exists(wide_from_utf8(path)));
}

TEST(WindowsProgramPath, FolderWithBlanksAndNonAsciiNamesComesBackInUtf8)
{
    // "Zoë 教室" as folder name: blanks and characters outside any ANSI code page.
    std::wstring folder = scratch_folder(unique_name(L"Zo\u00eb \u6559\u5ba4"));
    std::wstring exe = copy_helper(L"sleeper", folder, unique_name(L"path") + L".exe");
    std::wstring report = remove_at_exit(folder + L"report.txt");
    // The helper writes its own path into the report. The folder name holds characters outside any
    // ANSI code page, so only a wide-character path survives the round trip.
    HANDLE process = spawn(exe, L"\"" + report + L"\" exit");
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    auto started = read_report(report);
    EXPECT_EQ(started["path"], std::vector<std::string>{utf8_from_wide(exe)});
    // The folder comes back with its trailing backslash, just as scratch_folder returned it.
    EXPECT_EQ(windows_folder_of(started["path"].at(0)), utf8_from_wide(folder));
}

// A colon also counts as a delimiter ("C:orvanta.exe" gives "C:"), and a name with no delimiter
// gives an empty string.
TEST(WindowsFolderOf, KeepsEverythingUpToTheLastDelimiter)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Program Files\\orvanta\\orvanta.exe", "C:\\Program Files\\orvanta\\"},
        {"C:\\orvanta.exe", "C:\\"},
        {"C:orvanta.exe", "C:"},
        {"\\\\server\\share\\o.exe", "\\\\server\\share\\"},
        {"Z:/work/o.exe", "Z:/work/"},
        {"orvanta.exe", ""},
        {"", ""},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(windows_folder_of(path), folder) << path;
}
}  // namespace
