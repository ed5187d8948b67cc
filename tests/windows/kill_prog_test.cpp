// CheckTask, EndProcess, killexe and KillProg of the Windows build against
// real processes of uniquely named helper copies; "gone" is read from the
// process list itself.
#include "platform/process.h"
#include "platform/windows/processes_windows.h"
#include "platform/windows/wide_text.h"
#include "wtest_support.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {
// The cases show the rule: a match when the entry equals the wanted name or ends in a backslash
// followed by it, with only a to z folded. A wanted path never matches a bare entry, a name
// missing ".exe" never matches, and an empty wanted name matches nothing.
TEST(ProcessMatch, FileNameOrWholeNameInAnyLetterCase)
{
    struct Case {
        const wchar_t* entry;
        const wchar_t* wanted;
        bool match;
    };
    const Case cases[] = {
        {L"ffplay.exe", L"ffplay.exe", true},
        {L"FFPLAY.EXE", L"ffplay.exe", true},
        {L"FfPlAy.ExE", L"FFPLAY.exe", true},
        {L"C:\\Tools\\ffplay.exe", L"ffplay.exe", true},
        {L"C:\\Tools\\ffplay.exe", L"c:\\tools\\FFPLAY.EXE", true},
        {L"ffplay.exe", L"C:\\Tools\\ffplay.exe", false},
        {L"ffplay.exe", L"ffplay", false},
        {L"ffplay.exe.bak", L"ffplay.exe", false},
        {L"xffplay.exe", L"ffplay.exe", false},
        {L"ffplay.exe", L"", false},
        // Only a to z change case.
        {L"\u00e9cran.exe", L"\u00c9CRAN.EXE", false},
        {L"\u00e9cran.exe", L"\u00e9CRAN.EXE", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(process_name_matches(c.entry, c.wanted), c.match)
            << utf8_from_wide(c.entry) << " / " << utf8_from_wide(c.wanted);
}

std::string upper(std::string s)
{
    // Each byte goes through unsigned char first, as std::toupper takes only such values or EOF;
    // UTF-8 bytes above 0x7F would otherwise reach it negative.
    for (auto& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Each test copies the sleeper under a unique stem, so lookups and ends by name reach only copies
// this test started.
class RunningHelper : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = scratch_folder(unique_name(L"kill"));
        stem = utf8_from_wide(unique_name(L"Sleeper"));
        exe = copy_helper(L"sleeper", folder, wide_from_utf8(stem) + L".exe");
    }
    void TearDown() override
    {
        // Runs also after a failed assertion, so no copy outlives its test.
        EndProcess(stem + ".exe");
        wait_until([&] { return !CheckTask(stem + ".exe"); });
    }

    // Starts one more copy and waits until it shows in the process list.
    void start()
    {
        std::wstring report = remove_at_exit(folder + unique_name(L"report") + L".txt");
        // The report path is quoted so that a folder with blanks stays one argument.
        ASSERT_NE(spawn(exe, L"\"" + report + L"\""), nullptr);
        // The sleeper writes its report only once it runs, so the file shows that this copy is in
        // the process list.
        ASSERT_TRUE(wait_until([&] { return file_exists(report); }));
    }
    bool gone() { return wait_until([&] { return !CheckTask(stem + ".exe"); }); }

    std::wstring folder, exe;
    std::string stem;
};

TEST_F(RunningHelper, CheckTaskFindsItInAnyLetterCase)
{
    // Nothing of this unique name runs yet, so the later matches come from the started copy.
    EXPECT_FALSE(CheckTask(stem + ".exe"));
    start();
    for (const std::string& name : {stem + ".exe", upper(stem + ".exe"), stem + ".EXE"})
        EXPECT_TRUE(CheckTask(name)) << name;
    // The stem alone and a longer name both miss: only the whole file name matches.
    EXPECT_FALSE(CheckTask(stem));
    EXPECT_FALSE(CheckTask(stem + "x.exe"));
}

TEST_F(RunningHelper, EndProcessWithAnUpperCaseNameEndsIt)
{
    start();
    EndProcess(upper(stem + ".exe"));
    EXPECT_TRUE(gone());
}

TEST_F(RunningHelper, EndProcessSparesOtherNames)
{
    start();
    EndProcess(stem + "x.exe");
    EndProcess(stem);
    // Gives a wrongly matched end time to take effect before the copy is checked.
    Sleep(100);
    EXPECT_TRUE(CheckTask(stem + ".exe"));
}

TEST_F(RunningHelper, KillexeEndsEveryCopy)
{
    start();
    start();
    int passes = killexe(stem + ".exe");
    EXPECT_GE(passes, 1);
    // Two copies still finish in fewer passes than the cap.
    EXPECT_LT(passes, killexe_max_passes);
    EXPECT_TRUE(gone());
}

TEST_F(RunningHelper, KillexeReturnsAtOnceWhenNoneRuns)
{
    int ends = 0;
    EXPECT_EQ(killexe(stem + ".exe", 5, 0, [&](const std::string&) { ++ends; }), 0);
    EXPECT_EQ(ends, 0);
}

TEST_F(RunningHelper, KillexeGivesUpOnAProcessThatSurvives)
{
    start();
    // A termination that never succeeds, as for another user's process.
    std::vector<std::string> ends;
    // The callback stands in for the termination, so all 4 passes run. Its 8 calls mean 2 per pass
    // for the single copy.
    int passes = killexe(stem + ".exe", 4, 0, [&](const std::string& name) { ends.push_back(name); });
    EXPECT_EQ(passes, 4);
    EXPECT_EQ(ends, std::vector<std::string>(8, stem + ".exe"));
    EXPECT_TRUE(CheckTask(stem + ".exe"));
}

TEST_F(RunningHelper, KillProgEndsWhatThisRunStartedOfThatNameOnly)
{
    // This copy is started outside the control, by CreateProcess via spawn.
    start();  // not this run's
    auto control = make_system_process_control();
    LogLines log;
    control->set_log(log.sink());
    std::wstring report = remove_at_exit(folder + unique_name(L"report") + L".txt");
    control->run(utf8_from_wide(exe) + " " + utf8_from_wide(report), ProgRole::Player);
    ASSERT_TRUE(wait_until([&] { return file_exists(report); }));
    const unsigned long pid = std::stoul(read_report(report)["pid"].at(0));
    // A SYNCHRONIZE handle lets the test wait for exactly the copy the control started.
    HANDLE mine = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(mine, nullptr);

    log.lines.clear();
    // The stem has no ".exe" and is in upper case. The other copy must survive, and kill must log
    // nothing.
    control->kill(upper(stem), ProgRole::Player);
    EXPECT_EQ(WaitForSingleObject(mine, 30000), WAIT_OBJECT_0);
    CloseHandle(mine);
    EXPECT_TRUE(CheckTask(stem + ".exe"));
    EXPECT_TRUE(log.lines.empty());
}
}  // namespace
