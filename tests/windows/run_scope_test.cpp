// What a run of the Windows build reaches: its own programs and those that
// runs which ended without closing left behind, never what another run that
// is still open started, and never a conversion. Other runs are real
// processes (helpers/run.cpp) starting console stand-ins (helpers/console.cpp).
#include "platform/process.h"
#include "platform/windows/processes_windows.h"
#include "platform/windows/run_list_windows.h"
#include "platform/windows/wide_text.h"
#include "wtest_support.h"

#include <gtest/gtest.h>

namespace {
class RunScope : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (std::string* stem : {&encoder_stem, &player_stem}) {
            *stem = utf8_from_wide(unique_name(L"ff"));
            copy_helper(L"console", test_folder(), wide_from_utf8(*stem) + L".exe");
        }
        control = make_system_process_control();
        control->set_log(log.sink());
    }
    void TearDown() override
    {
        end_all(encoder_stem);
        end_all(player_stem);
    }

    std::wstring exe(const std::string& stem) const { return test_folder() + wide_from_utf8(stem) + L".exe"; }

    // The stand-in's arguments: its report and when it ends.
    static std::wstring arguments_for(StandIn& s)
    {
        s.report = remove_at_exit(test_folder() + unique_name(L"report") + L".txt");
        s.until = remove_at_exit(test_folder() + unique_name(L"until") + L".txt");
        return s.report + L" until=" + s.until;
    }
    // The line another run starts.
    std::wstring line_for(const std::string& stem, StandIn& s) const { return exe(stem) + L" " + arguments_for(s); }

    static bool ended(unsigned long pid)
    {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (!process)
            return true;
        const bool signalled = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        CloseHandle(process);
        return signalled;
    }

    // Started, not finished by itself, and not ended by anybody either.
    static bool runs(const StandIn& s) { return s.pid() && !s.finished() && !ended(s.pid()); }

    static bool gone(HANDLE run)
    {
        TerminateProcess(run, 9);
        return WaitForSingleObject(run, 30000) == WAIT_OBJECT_0;
    }

    // The run list in the runs' folder that names process `pid`; empty when none does.
    static std::wstring list_naming(unsigned long pid)
    {
        std::wstring naming;
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW((windows_runs_folder() + L"*.run").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return naming;
        do {
            const std::wstring path = windows_runs_folder() + found.cFileName;
            for (const ListedProcess& p : run_list_from_text(read_file(path)))
                if (p.pid == pid)
                    naming = path;
        } while (naming.empty() && FindNextFileW(search, &found));
        FindClose(search);
        return naming;
    }

    std::unique_ptr<ProcessControl> control;
    LogLines log;
    std::string encoder_stem, player_stem;
};

TEST_F(RunScope, AnotherOpenRunsEncoderIsNeitherStoppedNorKilled)
{
    StandIn mine = start_stand_in(*control, exe(encoder_stem), ProgRole::Encoder);
    // Started after this run's encoder: its console is the newest of that title.
    StandIn theirs;
    start_other_run({L"encoder=" + line_for(encoder_stem, theirs)});
    ASSERT_TRUE(wait_until([&] { return runs(theirs); }));

    control->stop(encoder_stem, ProgRole::Encoder);
    ASSERT_TRUE(wait_until([&] { return !control->settle_stops(); }));
    EXPECT_TRUE(mine.finished());
    EXPECT_EQ(mine.keys(), std::vector<std::string>{"q"});

    StandIn player = start_stand_in(*control, exe(encoder_stem), ProgRole::Player);
    control->kill(encoder_stem, ProgRole::Any);
    EXPECT_TRUE(wait_until([&] { return ended(player.pid()); }));
    EXPECT_TRUE(runs(theirs)) << "the other run's encoder was ended";
    EXPECT_TRUE(theirs.keys().empty());
}

TEST_F(RunScope, EndLeftoversStopsWhatACrashedRunLeftButNoConversion)
{
    StandIn encoder, player, conversion, open_encoder;
    HANDLE crashed = start_other_run({L"encoder=" + line_for(encoder_stem, encoder),
                                      L"player=" + line_for(player_stem, player),
                                      L"converter=" + line_for(encoder_stem, conversion)});
    start_other_run({L"encoder=" + line_for(encoder_stem, open_encoder)});
    for (const StandIn* s : {&encoder, &player, &conversion, &open_encoder})
        ASSERT_TRUE(wait_until([&] { return runs(*s); }));
    ASSERT_TRUE(gone(crashed));

    control->end_leftovers();
    ASSERT_TRUE(wait_until([&] { return !control->settle_stops(); }));
    EXPECT_TRUE(encoder.finished());
    EXPECT_EQ(encoder.keys(), std::vector<std::string>{"q"});
    EXPECT_TRUE(player.finished());
    EXPECT_TRUE(runs(conversion));
    EXPECT_TRUE(runs(open_encoder));
    conversion.let_finish();
    EXPECT_TRUE(wait_until([&] { return conversion.finished(); }));
    EXPECT_TRUE(conversion.keys().empty());
    EXPECT_TRUE(open_encoder.keys().empty());
}

TEST_F(RunScope, AStopOrKillReachesWhatACrashedRunLeft)
{
    StandIn encoder, player, conversion;
    HANDLE crashed = start_other_run({L"encoder=" + line_for(encoder_stem, encoder),
                                      L"player=" + line_for(player_stem, player),
                                      L"converter=" + line_for(encoder_stem, conversion)});
    for (const StandIn* s : {&encoder, &player, &conversion})
        ASSERT_TRUE(wait_until([&] { return runs(*s); }));
    ASSERT_TRUE(gone(crashed));

    control->kill(player_stem, ProgRole::Player);
    EXPECT_TRUE(wait_until([&] { return !CheckTask(player_stem + ".exe"); }));
    control->stop(encoder_stem, ProgRole::Any);
    ASSERT_TRUE(wait_until([&] { return !control->settle_stops(); }));
    EXPECT_TRUE(encoder.finished());
    EXPECT_EQ(encoder.keys(), std::vector<std::string>{"q"});
    conversion.let_finish();
    EXPECT_TRUE(wait_until([&] { return conversion.finished(); }));
    EXPECT_TRUE(conversion.keys().empty());
}

// A run that ended listed a process under its id; the process that has the
// id now is taken over only when it started when the listed one did.
TEST_F(RunScope, AListedProcessIsTakenOverOnlyWhileItIsTheOneListed)
{
    HANDLE ended_run = spawn(test_folder() + L"orvanta_wtest_sleeper.exe",
                             L"\"" + remove_at_exit(test_folder() + unique_name(L"run") + L".txt") + L"\" exit");
    ASSERT_EQ(WaitForSingleObject(ended_run, 30000), WAIT_OBJECT_0);
    const std::wstring list = windows_runs_folder() + std::to_wstring(GetProcessId(ended_run)) + L"-" +
                              std::to_wstring(process_start_time(ended_run)) + L"-1.run";
    StandIn s;
    HANDLE process = spawn(exe(encoder_stem), arguments_for(s));
    ASSERT_TRUE(wait_until([&] { return runs(s); }));
    ListedProcess listed{GetProcessId(process), process_start_time(process) + 1, ProgRole::Encoder, encoder_stem};
    auto write_list = [&] {
        const std::string text = run_list_text({listed});
        HANDLE file = CreateFileW(list.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
        CloseHandle(file);
    };

    CreateDirectoryW(windows_runs_folder().c_str(), nullptr);
    write_list();
    control->end_leftovers();
    EXPECT_FALSE(control->settle_stops());
    EXPECT_FALSE(file_exists(list));

    listed.started -= 1;
    write_list();
    control->end_leftovers();
    ASSERT_TRUE(wait_until([&] { return !control->settle_stops(); }));
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(s.keys(), std::vector<std::string>{"q"});
}

// A cleaner of the temporary folder removes the runs' folder while a run is
// open: what the run starts after that is listed all the same, and once the
// run has crashed a later run ends it.
TEST_F(RunScope, WhatARunStartsAfterTheListsFolderWasRemovedIsListedAndEndedLater)
{
    const std::wstring go = remove_at_exit(test_folder() + unique_name(L"go") + L".txt");
    StandIn encoder;
    HANDLE crashed = start_other_run({L"wait=" + go, L"encoder=" + line_for(encoder_stem, encoder)});
    ASSERT_TRUE(file_exists(windows_runs_folder()));
    ASSERT_TRUE(remove_folder(windows_runs_folder()));
    ASSERT_FALSE(file_exists(windows_runs_folder()));
    HANDLE go_file = CreateFileW(go.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(go_file, INVALID_HANDLE_VALUE);
    CloseHandle(go_file);
    ASSERT_TRUE(wait_until([&] { return runs(encoder); }));
    EXPECT_TRUE(wait_until([&] { return !list_naming(encoder.pid()).empty(); })) << "the encoder is not listed";
    ASSERT_TRUE(gone(crashed));

    auto later = make_system_process_control();
    later->end_leftovers();
    ASSERT_TRUE(wait_until([&] { return !later->settle_stops(); }));
    EXPECT_TRUE(encoder.finished());
    EXPECT_EQ(encoder.keys(), std::vector<std::string>{"q"});
}

// A crashed run's list that another program holds open, so that it cannot be
// read, is left for a later run; once it is free, that run reads it and ends
// what it lists. The holder lets the file be deleted (one that does not keeps
// it from being removed anyway).
TEST_F(RunScope, AListThatCannotBeReadIsLeftForALaterRunThatEndsWhatItLists)
{
    StandIn encoder;
    HANDLE crashed = start_other_run({L"encoder=" + line_for(encoder_stem, encoder)});
    ASSERT_TRUE(wait_until([&] { return runs(encoder); }));
    std::wstring list;
    ASSERT_TRUE(wait_until([&] { return !(list = list_naming(encoder.pid())).empty(); }));
    ASSERT_TRUE(gone(crashed));
    HANDLE held = CreateFileW(list.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    auto next = make_system_process_control();
    next->end_leftovers();
    EXPECT_FALSE(next->settle_stops());
    EXPECT_TRUE(runs(encoder));
    CloseHandle(held);
    EXPECT_TRUE(file_exists(list));

    auto later = make_system_process_control();
    later->end_leftovers();
    ASSERT_TRUE(wait_until([&] { return !later->settle_stops(); }));
    EXPECT_TRUE(encoder.finished());
    EXPECT_EQ(encoder.keys(), std::vector<std::string>{"q"});
    EXPECT_FALSE(file_exists(list));
}

TEST(RunListText, ReadsBackWhatWasWrittenAndSkipsWhatDoesNotRead)
{
    const std::vector<ListedProcess> listed = {{12, 133456789012345678ull, ProgRole::Encoder, "ffmpeg", true},
                                               {7, 1, ProgRole::Player, "my ffplay"},
                                               {9, 2, ProgRole::Recorder, "ffmpeg"},
                                               {13, 3, ProgRole::Encoder, "ffmpeg"}};
    const auto back = run_list_from_text(run_list_text(listed) +
                                         "no number\r\n0 5 encoder x\r\n3 4 player\r\nmp4 13 4\r\nmp4 x\r\n");
    ASSERT_EQ(back.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(back[i].pid, listed[i].pid);
        EXPECT_EQ(back[i].started, listed[i].started);
        EXPECT_EQ(back[i].role, listed[i].role);
        EXPECT_EQ(back[i].stem, listed[i].stem);
        EXPECT_EQ(back[i].writes_file, listed[i].writes_file) << i;
    }
}

// A list that the version before wrote says nothing of mp4 files: its
// encoders read as ones that write none (the short grace), as before.
TEST(RunListText, AListOfTheVersionBeforeReadsWithoutMp4s)
{
    const auto back = run_list_from_text("12 133456789012345678 encoder ffmpeg\r\n7 1 player my ffplay\r\n");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].role, ProgRole::Encoder);
    EXPECT_EQ(back[0].stem, "ffmpeg");
    EXPECT_FALSE(back[0].writes_file);
    EXPECT_EQ(back[1].stem, "my ffplay");
    EXPECT_FALSE(back[1].writes_file);
}

TEST_F(RunScope, ConversionsRunningCountsOnlyThisRunsConversions)
{
    StandIn theirs;
    start_other_run({L"converter=" + line_for(encoder_stem, theirs)});
    ASSERT_TRUE(wait_until([&] { return runs(theirs); }));
    StandIn encoder = start_stand_in(*control, exe(encoder_stem), ProgRole::Encoder);
    EXPECT_FALSE(control->conversions_running());

    StandIn conversion = start_stand_in(*control, exe(encoder_stem), ProgRole::Converter);
    EXPECT_TRUE(control->conversions_running());
    conversion.let_finish();
    EXPECT_TRUE(wait_until([&] { return !control->conversions_running(); }));
    EXPECT_TRUE(runs(theirs));
    theirs.let_finish();
    encoder.let_finish();
}

TEST_F(RunScope, WriterOfNamesAnotherProgramThatWritesTheFile)
{
    const std::wstring folder = scratch_folder(unique_name(L"capture"));
    const std::wstring capture = folder + L"recordfile.wav";
    const std::string file = utf8_from_wide(capture);
    EXPECT_EQ(control->writer_of(file), "");

    StandIn writer = start_stand_in(*control, exe(encoder_stem), ProgRole::Other, L"write=" + capture);
    EXPECT_TRUE(writer.lines()["error"].empty());
    EXPECT_NE(control->writer_of(file), "");
    writer.let_finish();
    EXPECT_TRUE(wait_until([&] { return writer.finished(); }));
    EXPECT_TRUE(wait_until([&] { return control->writer_of(file).empty(); }));

    // A conversion reading it is no writer.
    StandIn reader = start_stand_in(*control, exe(encoder_stem), ProgRole::Converter, L"read=" + capture);
    EXPECT_TRUE(reader.lines()["error"].empty());
    EXPECT_EQ(control->writer_of(file), "");
    reader.let_finish();
}
}  // namespace
