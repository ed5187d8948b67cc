// The grace of a Windows stop: a program that writes an mp4 file (the
// encoder of a recorded demonstration) has minutes after its "q" to finish
// its file; any other program is ended two seconds after its stop. The same
// holds for what a run that ended without closing left running: its list
// says which of its encoders writes an mp4.
#include "platform/process.h"
#include "platform/windows/processes_windows.h"
#include "platform/windows/wide_text.h"
#include "wtest_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum class Stopped { ByThisRunsStop, AsLeftoversOfACrashedRun };

class StopGrace : public ::testing::TestWithParam<Stopped> {};

TEST_P(StopGrace, AnEncoderWritingAnMp4OutlivesTheShortGraceOthersDoNot)
{
    const std::wstring stem = unique_name(L"sleeper");
    const std::wstring exe = copy_helper(L"sleeper", test_folder(), stem + L".exe");
    const std::wstring stream_only = remove_at_exit(exe + L".stream.txt");
    const std::wstring with_mp4 = remove_at_exit(exe + L".mp4.txt");
    auto control = make_system_process_control();
    LogLines log;
    control->set_log(log.sink());

    // Neither ends on its "q", as an encoder still busy with its files.
    const std::wstring stream = L" -f mpegts -tune zerolatency -preset ultrafast udp://234.234.234.234:7667";
    const std::wstring lines[] = {exe + L" " + stream_only + stream,
                                  exe + L" " + with_mp4 + stream + L" -f mp4 D:\\m\\a.mp4"};
    HANDLE crashed = nullptr;
    if (GetParam() == Stopped::ByThisRunsStop) {
        for (const std::wstring& line : lines)
            control->run(utf8_from_wide(line), ProgRole::Encoder);
    } else {
        crashed = start_other_run({L"encoder=" + lines[0], L"encoder=" + lines[1]});
    }
    ASSERT_TRUE(wait_until([&] { return file_exists(stream_only) && file_exists(with_mp4); }))
        << "the programs did not start";
    const auto process_of = [](const std::wstring& report) {
        return OpenProcess(SYNCHRONIZE, FALSE, DWORD(std::stoul(read_report(report)["pid"].at(0))));
    };
    const HANDLE streaming = process_of(stream_only), recording = process_of(with_mp4);
    ASSERT_NE(streaming, nullptr);
    ASSERT_NE(recording, nullptr);

    if (GetParam() == Stopped::ByThisRunsStop) {
        control->stop(utf8_from_wide(stem), ProgRole::Encoder);
    } else {
        TerminateProcess(crashed, 9);
        ASSERT_EQ(WaitForSingleObject(crashed, 30000), WAIT_OBJECT_0);
        control->end_leftovers();
    }
    // Once the short grace is over the stream's encoder is ended ...
    ASSERT_TRUE(wait_until([&] {
        control->settle_stops();
        return WaitForSingleObject(streaming, 0) == WAIT_OBJECT_0;
    })) << "the encoder without an mp4 was not ended";
    // ... and the one finishing its mp4 is still given time.
    EXPECT_EQ(WaitForSingleObject(recording, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(control->settle_stops());
    EXPECT_TRUE(control->stops_only_finish_files());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find(" did not end within 2000 ms; ended"), std::string::npos) << log.lines.back();
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("mp4 file"), std::string::npos) << line;

    end_all(utf8_from_wide(stem));
    CloseHandle(streaming);
    CloseHandle(recording);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopGrace, ::testing::Values(Stopped::ByThisRunsStop, Stopped::AsLeftoversOfACrashedRun),
                         [](const auto& info) {
                             return info.param == Stopped::ByThisRunsStop ? "ByThisRunsStop" : "AsLeftoversOfACrashedRun";
                         });

}  // namespace
