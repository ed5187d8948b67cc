// What the Windows build starts never reads the program's standard input,
// whatever that is (a pipe when the program was started with one, as from a
// script): ffmpeg takes a "q" on its input for "quit at once". A console
// program it starts gets a console of its own as its input, which only a
// stop types into.
#include "platform/process.h"
#include "platform/windows/processes_windows.h"
#include "platform/windows/wide_text.h"
#include "wtest_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(StartedInput, AQWaitingOnTheProgramsInputReachesNothingItStarts)
{
    const std::wstring stem = unique_name(L"ff");
    const std::wstring exe = copy_helper(L"console", test_folder(), stem + L".exe");
    auto control = make_system_process_control();

    // This program's input: an inheritable pipe that holds a "q" and stays open.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE input = nullptr, typed = nullptr;
    ASSERT_TRUE(CreatePipe(&input, &typed, &inheritable, 0));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(typed, "q", 1, &written, nullptr));
    struct Restores {
        HANDLE own, input, typed;
        ~Restores()
        {
            SetStdHandle(STD_INPUT_HANDLE, own);
            CloseHandle(input);
            CloseHandle(typed);
        }
    } restores{GetStdHandle(STD_INPUT_HANDLE), input, typed};
    ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, input));

    // Each way the build starts a program; each start returns the stand-in
    // once it runs.
    const auto stand_in = [] {
        StandIn s;
        s.report = remove_at_exit(test_folder() + unique_name(L"report") + L".txt");
        s.until = remove_at_exit(test_folder() + unique_name(L"until") + L".txt");
        return s;
    };
    const auto line_of = [&](const StandIn& s) { return utf8_from_wide(exe + L" " + s.report + L" until=" + s.until); };
    const auto started = [](const StandIn& s) {
        EXPECT_TRUE(wait_until([&] { return !s.lines()["state"].empty(); })) << "it did not start";
        return s;
    };
    struct Start {
        const char* what;
        std::function<StandIn()> start;
    };
    std::vector<Start> starts;
    for (ProgRole role : {ProgRole::Encoder, ProgRole::Player, ProgRole::Recorder, ProgRole::Converter,
                          ProgRole::Other})
        starts.push_back({role_name(role), [&, role] { return start_stand_in(*control, exe, role); }});
    starts.push_back({"followed conversion", [&] {
                          StandIn s = stand_in();
                          control->start_conversion(line_of(s));
                          return started(s);
                      }});
    starts.push_back({"line run to its end", [&] {
                          StandIn s = stand_in();
                          s.let_finish();   // it ends at once, after reading what waits on its input
                          EXPECT_TRUE(control->run_to_end(line_of(s), ProgRole::Other));
                          return started(s);
                      }});
    starts.push_back({"document", [&] {
                          StandIn s;
                          s.report = remove_at_exit(exe + L".report.txt");
                          s.until = remove_at_exit(exe + L".until.txt");
                          DeleteFileW(s.report.c_str());
                          DeleteFileW(s.until.c_str());
                          control->open_document(utf8_from_wide(exe));
                          return started(s);
                      }});
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        const StandIn s = start.start();
        s.let_finish();
        ASSERT_TRUE(wait_until([&] { return s.finished(); })) << "it did not end";
        EXPECT_EQ(s.keys(), std::vector<std::string>{}) << "it read this program's input";
        EXPECT_EQ(s.lines()["input"], std::vector<std::string>{"console"}) << "not a console of its own";
        ASSERT_TRUE(wait_until([&] { return !CheckTask(utf8_from_wide(stem) + ".exe"); }));
    }
    DWORD waiting = 0;
    EXPECT_TRUE(PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr));
    EXPECT_EQ(waiting, 1u) << "something read this program's input";
}

}  // namespace
