// StopProg of the Windows build: a helper window titled program folder +
// name + ".exe", started by the control, receives "q" and quits with that
// character as exit code; one the control did not start is not asked.
#include "platform/process.h"
#include "platform/windows/processes_windows.h"
#include "platform/windows/system_windows.h"
#include "platform/windows/wide_text.h"
#include "wtest_support.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
// The window is found by the copy's full path as its title, the same title the stop searches for.
// The process handle comes from the window's owning process, so the exit code can be read once the
// stop has worked.
TEST(StopProg, PostsQToTheWindowOfTheProgramItStarted)
{
    std::wstring stem = unique_name(L"window");
    std::wstring exe = copy_helper(L"window", test_folder(), stem + L".exe");
    auto control = make_system_process_control();
    LogLines log;
    control->set_log(log.sink());
    control->run(utf8_from_wide(exe) + " ", ProgRole::Encoder);
    HWND window = nullptr;
    // The assignment inside the lambda keeps the window that was found, for the handle check in
    // the log.
    ASSERT_TRUE(wait_until([&] { return (window = FindWindowW(nullptr, exe.c_str())) != nullptr; }));
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    ASSERT_NE(process, nullptr);

    control->stop(utf8_from_wide(stem), ProgRole::Encoder);
    // The title is built from this executable's folder, so it matches only because copy_helper put
    // the copy in test_folder(); the next check confirms this.
    std::string title = windows_folder_of(windows_program_path()) + utf8_from_wide(stem) + ".exe";
    EXPECT_EQ(title, utf8_from_wide(exe));
    // The whole log is compared in order: the started line, an empty line, the searched title,
    // then "find 1!" followed by the window handle written as an unsigned integer.
    EXPECT_EQ(log.lines, (std::vector<std::string>{utf8_from_wide(exe), "", "find wintitle:" + title,
                                                   "find 1!" + std::to_string(reinterpret_cast<std::uintptr_t>(window))}));
    ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    // 113 is the ASCII code of 'q'.
    EXPECT_EQ(code, 113u);
}

// With no such window and nothing started, the stop writes a single line: the title it searched
// for.
TEST(StopProg, WithoutSuchAWindowOnlyLogsTheTitle)
{
    auto control = make_system_process_control();
    LogLines log;
    control->set_log(log.sink());
    std::string stem = utf8_from_wide(unique_name(L"nowindow"));
    control->stop(stem, ProgRole::Player);
    EXPECT_EQ(log.lines, std::vector<std::string>{"find wintitle:" + windows_folder_of(windows_program_path()) + stem +
                                                  ".exe"});
}

// The helper is started with spawn, not through the control, so the stop has nothing of its own to
// ask: settle_stops reports nothing under way and only the title is logged.
TEST(StopProg, AWindowOfThatTitleThisRunDidNotStartIsLeftAlone)
{
    std::wstring stem = unique_name(L"window");
    std::wstring exe = copy_helper(L"window", test_folder(), stem + L".exe");
    HANDLE process = spawn(exe, L"");
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(wait_until([&] { return FindWindowW(nullptr, exe.c_str()) != nullptr; }));

    auto control = make_system_process_control();
    LogLines log;
    control->set_log(log.sink());
    control->stop(utf8_from_wide(stem), ProgRole::Encoder);
    EXPECT_FALSE(control->settle_stops());
    EXPECT_EQ(log.lines.size(), 1u);

    // Still running; end it the way the stop used to.
    PostMessageW(FindWindowW(nullptr, exe.c_str()), WM_CHAR, 'q', 0);
    // The helper still quits on its 'q', which shows the stop left it untouched.
    EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
}

// Runs the stops under way until they have ended, for at most 30 seconds.
bool settle(ProcessControl& control)
{
    // Returns true as soon as settle_stops reports no stop under way; false if one is still
    // pending when wait_until's limit runs out.
    return wait_until([&] { return !control.settle_stops(); });
}

// The stop comes before the window may exist, so it must stay pending until the window appears.
// rfind with position 0 checks only the prefix, since the handle value that follows varies.
TEST(StopProg, AStopRightAfterTheStartPostsQOnceTheWindowIsThere)
{
    std::wstring stem = unique_name(L"window");
    std::wstring exe = copy_helper(L"window", test_folder(), stem + L".exe");
    auto control = make_system_process_control();
    LogLines log;
    control->set_log(log.sink());

    control->run(utf8_from_wide(exe) + " ", ProgRole::Encoder);
    control->stop(utf8_from_wide(stem), ProgRole::Encoder);
    ASSERT_TRUE(settle(*control));
    EXPECT_FALSE(CheckTask(utf8_from_wide(stem) + ".exe"));
    // It quit on its "q": found once its window was there, and nothing was ended.
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[2], "find wintitle:" + utf8_from_wide(exe));
    EXPECT_EQ(log.lines[3].rfind("find 1!", 0), 0u);
}

// The stop matches on role: an Encoder stop leaves a Player alone, while Any reaches it. The
// sleeper ignores its 'q', so it is ended only after the 2000 ms grace, which the tick count taken
// before the stop confirms.
TEST(StopProg, AProgramThatDoesNotEndIsEndedAfterTheGrace)
{
    std::wstring stem = unique_name(L"sleeper");
    std::wstring exe = copy_helper(L"sleeper", test_folder(), stem + L".exe");
    std::wstring report = remove_at_exit(exe + L".report.txt");
    auto control = make_system_process_control();
    LogLines log;
    control->set_log(log.sink());

    control->run(utf8_from_wide(exe) + " " + utf8_from_wide(report), ProgRole::Player);
    ASSERT_TRUE(wait_until([&] { return file_exists(report); })) << "the program did not start";
    // A stop for another role leaves it alone.
    control->stop(utf8_from_wide(stem), ProgRole::Encoder);
    EXPECT_FALSE(control->settle_stops());
    const ULONGLONG asked = GetTickCount64();
    control->stop(utf8_from_wide(stem), ProgRole::Any);
    ASSERT_TRUE(settle(*control));
    EXPECT_GE(GetTickCount64() - asked, 2000u);
    EXPECT_FALSE(CheckTask(utf8_from_wide(stem) + ".exe"));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().rfind("StopProg " + utf8_from_wide(stem) + ": ", 0), 0u) << log.lines.back();
    EXPECT_NE(log.lines.back().find("did not end within 2000 ms; ended"), std::string::npos);
}

// The folder is dropped at either separator, and ".exe" is removed in any letter case. A name that
// is only ".exe" stays whole, because removing it would leave no stem.
TEST(StopProg, ProgramStemIsTheFileNameWithoutExe)
{
    EXPECT_EQ(program_stem("ffmpeg"), "ffmpeg");
    EXPECT_EQ(program_stem("C:\\tools\\FFmpeg.EXE"), "FFmpeg");
    EXPECT_EQ(program_stem("D:/x/ffplay.exe"), "ffplay");
    EXPECT_EQ(program_stem(".exe"), ".exe");
}
}  // namespace
