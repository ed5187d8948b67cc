// RunProg, OpenHelpFile and the folder action of the Windows build: real
// ShellExecuteW starts of a helper program that reports how it was started.
#include "platform/process.h"
#include "platform/windows/processes_windows.h"
#include "platform/windows/wide_text.h"
#include "wtest_support.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace {
struct SplitCase {
    const char* prog;
    const char* program;
    const char* parameters;
};

TEST(RunLine, SplitsAtTheFirstBlankOnly)
{
    const SplitCase cases[] = {
        {"shutdown now", "shutdown", "now"},
        {"ffplay -fs -i udp://234.234.234.234:7667 ", "ffplay", "-fs -i udp://234.234.234.234:7667 "},
        {"ffmpeg  -i x", "ffmpeg", " -i x"},
        {"prog \"a b\" c", "prog", "\"a b\" c"},
        {" lead", "", "lead"},
        {"prog ", "prog", ""},
        {"alone", "alone", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        RunLine line = split_run_line(c.prog);
        EXPECT_EQ(line.program, c.program) << c.prog;
        EXPECT_EQ(line.parameters, c.parameters) << c.prog;
    }
}

TEST(RunLine, ParametersLoseBlanksAndControlsAtBothEndsOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"-fs -i udp://x ", "-fs -i udp://x"},
        {" \t\r\n-a  b\x01\x1f ", "-a  b"},
        {"   ", ""},
        {"", ""},
        {"\xe4\xbd\xa0 \xe5\xa5\xbd", "\xe4\xbd\xa0 \xe5\xa5\xbd"},
        {"!x!", "!x!"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(trim_blanks_and_controls(in), out) << in;
}

class ShellStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = scratch_folder(unique_name(L"shell"));
        exe = copy_helper(L"sleeper", folder, unique_name(L"sleeper") + L".exe");
        exe_name = utf8_from_wide(exe.substr(folder.size()));
        report = remove_at_exit(folder + L"report.txt");
        control = make_system_process_control();
        control->set_log(log.sink());
    }
    void TearDown() override
    {
        EndProcess(exe_name);
        wait_until([&] { return !CheckTask(exe_name); });
    }

    std::map<std::string, std::vector<std::string>> wait_for_report()
    {
        EXPECT_TRUE(wait_until([&] { return file_exists(report); })) << "the program did not start";
        return read_report(report);
    }

    std::wstring folder, exe, report;
    std::string exe_name;
    std::unique_ptr<ProcessControl> control;
    LogLines log;
};

TEST_F(ShellStart, RunProgLogsBothPartsAndStartsTheProgramHidden)
{
    std::string program = utf8_from_wide(exe);
    std::string parameters = utf8_from_wide(report) + " \"a b\" c ";
    control->run(program + " " + parameters, ProgRole::Player);

    EXPECT_EQ(log.lines, (std::vector<std::string>{program, parameters}));
    auto started = wait_for_report();
    EXPECT_EQ(started["show"], std::vector<std::string>{std::to_string(SW_HIDE)});
    EXPECT_TRUE(std::stoul(started["flags"].at(0)) & STARTF_USESHOWWINDOW);
    // Only the first blank splits: the quoted argument arrives whole.
    EXPECT_EQ(started["arg"], (std::vector<std::string>{"a b", "c"}));
    // The shell got the parameters without the trailing blank.
    ASSERT_FALSE(started["cmdline"].empty());
    EXPECT_NE(started["cmdline"][0].back(), ' ');
    EXPECT_TRUE(CheckTask(exe_name));
}

TEST_F(ShellStart, RunProgStartsInTheCurrentFolder)
{
    wchar_t before[MAX_PATH * 4];
    GetCurrentDirectoryW(DWORD(std::size(before)), before);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    control->run(utf8_from_wide(exe) + " report.txt", ProgRole::Other);
    SetCurrentDirectoryW(before);

    auto started = wait_for_report();
    ASSERT_EQ(started["cwd"].size(), 1u);
    std::string cwd = started["cwd"][0];
    if (cwd.back() != '\\')
        cwd += '\\';
    EXPECT_EQ(cwd, utf8_from_wide(folder));
}

TEST_F(ShellStart, AConversionCountsUntilItsProgramHasEnded)
{
    EXPECT_FALSE(control->conversions_running());
    const std::wstring done = folder + L"done.txt";
    control->run(utf8_from_wide(exe) + " " + utf8_from_wide(done) + " exit", ProgRole::Converter);
    ASSERT_TRUE(wait_until([&] { return file_exists(done); })) << "the program did not start";
    EXPECT_TRUE(wait_until([&] { return !control->conversions_running(); }));

    // One that keeps running is still converting; other roles never count.
    control->run(utf8_from_wide(exe) + " " + utf8_from_wide(report), ProgRole::Converter);
    wait_for_report();
    const std::wstring player = remove_at_exit(folder + L"player.txt");
    control->run(utf8_from_wide(exe) + " " + utf8_from_wide(player), ProgRole::Player);
    EXPECT_TRUE(control->conversions_running());
    // Ended only once it runs (see end_all).
    ASSERT_TRUE(wait_until([&] { return file_exists(player); })) << "the player did not start";
    EndProcess(exe_name);
    EXPECT_TRUE(wait_until([&] { return !control->conversions_running(); }));
}

// The shut-down line's way: started as RunProg starts it, with its end
// waited for and its exit code read.
TEST_F(ShellStart, ALineRunToItsEndTellsWhetherItsProgramDidItsWork)
{
    const std::string program = utf8_from_wide(exe);
    struct Case {
        std::string line;
        bool done;
    };
    const Case cases[] = {
        {program + " " + utf8_from_wide(report) + " exit", true},
        {program + " " + utf8_from_wide(report) + " exit=1", false},
        {program + " " + utf8_from_wide(folder) + "no-such-folder\\report.txt exit", false},   // exit code 3
        {utf8_from_wide(folder) + "no-such-program.exe /s /t 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log.lines.clear();
        // A bound that a busy machine never reaches: the outcome is waited for.
        EXPECT_EQ(run_line_to_end(c.line, 120000, log.sink()), c.done);
        const RunLine parts = split_run_line(c.line);
        EXPECT_EQ(log.lines, (std::vector<std::string>{parts.program, parts.parameters}));
    }

    // One that goes on (the system on its way down) is waited for only up to
    // the bound, and counts as under way.
    const std::wstring running = remove_at_exit(folder + L"running.txt");
    EXPECT_TRUE(run_line_to_end(program + " " + utf8_from_wide(running), 100, log.sink()));
    EXPECT_TRUE(wait_until([&] { return file_exists(running); }));
    EXPECT_TRUE(CheckTask(exe_name));

    // The shut-down runs its line this way: one that cannot be started reads as failed.
    log.lines.clear();
    const std::string refused = utf8_from_wide(folder) + "no-such-program.exe /s /t 0";
    EXPECT_FALSE(control->run_to_end(refused, ProgRole::Other));
    EXPECT_EQ(log.lines, (std::vector<std::string>{utf8_from_wide(folder) + "no-such-program.exe", "/s /t 0"}));
}

// The shut-down line's way holds the window: the line starts hidden (no
// console window over the class's screen), and one that goes on (the system
// on its way down) is waited for only up to a bound below the five seconds
// after which Windows takes the window for hung, then logged as under way.
TEST_F(ShellStart, TheShutdownLinesWayStartsItHiddenAndWaitsAtMostItsBound)
{
    EXPECT_LT(run_to_end_wait_ms, 5000u);
    const std::string line = utf8_from_wide(exe) + " " + utf8_from_wide(report);
    auto done = std::async(std::launch::async, [&] { return control->run_to_end(line, ProgRole::Other); });
    // Far beyond the bound, however busy the machine: a longer wait fails here.
    const bool returned = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!returned)
        EndProcess(exe_name);   // lets the wait end, so the test can fail
    ASSERT_TRUE(returned) << "the wait outlasted its bound";
    EXPECT_TRUE(done.get());
    EXPECT_TRUE(CheckTask(exe_name));   // still running: taken as under way
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(),
              utf8_from_wide(exe) + " still running after " + std::to_string(run_to_end_wait_ms) +
                  " ms: taken as under way");
    auto started = wait_for_report();
    EXPECT_EQ(started["show"], std::vector<std::string>{std::to_string(SW_HIDE)});
    EXPECT_TRUE(std::stoul(started["flags"].at(0)) & STARTF_USESHOWWINDOW);
}

// A document or folder the shell opens is an executable here: it reports
// how it was shown (a real document would start a viewer outside the test).
TEST_F(ShellStart, OpenHelpFileLogsThePathAndShowsTheWindow)
{
    report = remove_at_exit(exe + L".report.txt");
    control->open_document(utf8_from_wide(exe));
    EXPECT_EQ(log.lines, std::vector<std::string>{utf8_from_wide(exe)});
    auto started = wait_for_report();
    EXPECT_EQ(started["show"], std::vector<std::string>{std::to_string(SW_SHOW)});
    EXPECT_TRUE(started["arg"].empty());
}

TEST_F(ShellStart, FolderActionShowsNormallyAndLogsNothing)
{
    report = remove_at_exit(exe + L".report.txt");
    control->open_folder(utf8_from_wide(exe));
    EXPECT_TRUE(log.lines.empty());
    auto started = wait_for_report();
    EXPECT_EQ(started["show"], std::vector<std::string>{std::to_string(SW_SHOWNORMAL)});
}

TEST_F(ShellStart, AFollowedConversionStartsAsRunProgDoesAndTellsOnceHowItEnded)
{
    using End = ProcessControl::ConversionEnd;
    // Its exit code: 0 once it has reported; 3 when it cannot write its report.
    const std::wstring done = remove_at_exit(folder + L"done.txt");
    const std::wstring nowhere = folder + L"no-such-folder\\done.txt";
    struct Case {
        std::wstring report;
        End end;
    };
    const Case cases[] = {{done, End::Succeeded}, {nowhere, End::Failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8_from_wide(c.report));
        log.lines.clear();
        const std::string parameters = utf8_from_wide(c.report) + " exit";
        const long id = control->start_conversion(utf8_from_wide(exe) + " " + parameters);
        ASSERT_GT(id, 0);
        EXPECT_EQ(log.lines, (std::vector<std::string>{utf8_from_wide(exe), parameters}));
        End end = End::Running;
        EXPECT_TRUE(wait_until([&] { return (end = control->conversion_end(id)) != End::Running; }));
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(control->conversion_end(id), End::Unknown);   // told once
    }

    // Running until it ends; no stop for any role reaches it.
    const long id = control->start_conversion(utf8_from_wide(exe) + " " + utf8_from_wide(report));
    wait_for_report();
    EXPECT_EQ(control->conversion_end(id), End::Running);
    control->stop(program_stem(exe_name), ProgRole::Any);
    EXPECT_EQ(control->conversion_end(id), End::Running);
    EXPECT_TRUE(control->conversions_running());
}
}  // namespace
