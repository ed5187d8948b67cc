// A stop of ffmpeg while an encoder and a conversion run side by side, both
// the same ffmpeg.exe with consoles titled alike: the "q" reaches the program
// the stop is for and never a conversion, wherever the shell found ffmpeg.
// The programs are console stand-ins that report every key they read and,
// like ffmpeg, have no window: only a "q" typed into the console reaches them.
#include "platform/process.h"
#include "platform/windows/processes_windows.h"
#include "platform/windows/system_windows.h"
#include "platform/windows/wide_text.h"
#include "wtest_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
enum class Ending { StopOfTheEncoder, Closing };

struct SideBySideCase {
    const char* name;
    std::vector<ProgRole> started;  // in this order
    Ending ending;
};

void PrintTo(const SideBySideCase& c, std::ostream* out) { *out << c.name; }

class FfmpegSideBySide : public ::testing::TestWithParam<SideBySideCase> {
protected:
    void SetUp() override
    {
        stem = utf8_from_wide(unique_name(L"ffmpeg"));
        // Beside the program, as ffmpeg.exe is meant to lie: every copy's
        // console carries the same title.
        exe = copy_helper(L"console", test_folder(), wide_from_utf8(stem) + L".exe");
        control = make_system_process_control();
        control->set_log(log.sink());
    }
    void TearDown() override { end_all(stem); }

    std::unique_ptr<ProcessControl> control;
    LogLines log;
    std::string stem;
    std::wstring exe;
};

TEST_P(FfmpegSideBySide, QReachesTheEncoderAndNeverAConversion)
{
    const SideBySideCase& c = GetParam();
    std::vector<StandIn> started;
    for (ProgRole role : c.started) {
        started.push_back(start_stand_in(*control, exe, role));
        // Like ffmpeg, nothing but its console can take a key.
        ASSERT_EQ(top_level_windows_of(started.back().pid()), 0);
    }

    if (c.ending == Ending::Closing) {
        control->stop("ffplay", ProgRole::Any);
        control->stop(stem, ProgRole::Any);
    } else {
        control->stop(stem, ProgRole::Encoder);
    }
    ASSERT_TRUE(wait_until([&] { return !control->settle_stops(); }));

    for (std::size_t i = 0; i < started.size(); ++i) {
        const StandIn& s = started[i];
        if (c.started[i] == ProgRole::Encoder) {
            // It read its "q" and finished its files; it was not ended by force.
            EXPECT_EQ(s.keys(), std::vector<std::string>{"q"}) << "encoder " << i;
            EXPECT_TRUE(s.finished()) << "encoder " << i;
        } else {
            // Still converting; once done it has read no key at all.
            EXPECT_FALSE(s.finished()) << "conversion " << i;
            s.let_finish();
            EXPECT_TRUE(wait_until([&] { return s.finished(); })) << "conversion " << i;
            EXPECT_TRUE(s.keys().empty()) << "conversion " << i;
        }
    }
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("did not end within"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FfmpegSideBySide,
    ::testing::Values(
        SideBySideCase{"EncoderThenConversionStop", {ProgRole::Encoder, ProgRole::Converter}, Ending::StopOfTheEncoder},
        SideBySideCase{"ConversionThenEncoderStop", {ProgRole::Converter, ProgRole::Encoder}, Ending::StopOfTheEncoder},
        SideBySideCase{"EncoderThenConversionClose", {ProgRole::Encoder, ProgRole::Converter}, Ending::Closing},
        SideBySideCase{"ConversionThenEncoderClose", {ProgRole::Converter, ProgRole::Encoder}, Ending::Closing},
        SideBySideCase{"ConversionAloneClose", {ProgRole::Converter}, Ending::Closing},
        SideBySideCase{"ConversionAloneStop", {ProgRole::Converter}, Ending::StopOfTheEncoder},
        SideBySideCase{"TwoConversionsAroundTheEncoderStop",
                       {ProgRole::Converter, ProgRole::Encoder, ProgRole::Converter}, Ending::StopOfTheEncoder}),
    [](const ::testing::TestParamInfo<SideBySideCase>& info) { return std::string(info.param.name); });

TEST(FfmpegStop, AnFfmpegFoundOnThePathGetsItsQ)
{
    // Not beside the program: the shell finds it through the search path.
    const std::wstring folder = scratch_folder(unique_name(L"path"));
    const std::string stem = utf8_from_wide(unique_name(L"ffmpeg"));
    copy_helper(L"console", folder, wide_from_utf8(stem) + L".exe");
    std::wstring path(32768, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), DWORD(path.size())));
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (folder + L";" + path).c_str()));

    auto control = make_system_process_control();
    LogLines log;
    control->set_log(log.sink());
    StandIn encoder = start_stand_in(*control, wide_from_utf8(stem), ProgRole::Encoder);
    StandIn conversion = start_stand_in(*control, wide_from_utf8(stem), ProgRole::Converter);
    control->stop(stem, ProgRole::Encoder);
    EXPECT_TRUE(wait_until([&] { return !control->settle_stops(); }));

    EXPECT_EQ(encoder.keys(), std::vector<std::string>{"q"});
    EXPECT_TRUE(encoder.finished());
    conversion.let_finish();
    EXPECT_TRUE(wait_until([&] { return conversion.finished(); }));
    EXPECT_TRUE(conversion.keys().empty());
    // The log names the title the program folder gives, as ever, then the
    // window the "q" went to.
    ASSERT_GE(log.lines.size(), 6u);
    EXPECT_EQ(log.lines[4], "find wintitle:" + windows_folder_of(windows_program_path()) + stem + ".exe");
    EXPECT_EQ(log.lines[5].rfind("find 1!", 0), 0u) << log.lines[5];
    end_all(stem);
}
}  // namespace
