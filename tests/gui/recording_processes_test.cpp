// The recording stand-in's calls read as text when a comparison of them fails.
#include "recording_processes.h"

#include <gtest/gtest.h>

TEST(RecordingProcesses, CallsAndRolesPrintAsText)
{
    const std::vector<ProcessCall> calls{{"run", "ffplay -fs 桌面分享", ProgRole::Player},
                                         {"stop", "ffmpeg", ProgRole::Encoder},
                                         {"open_folder", "/tmp/录音/", ProgRole::Any}};
    EXPECT_EQ(testing::PrintToString(calls),
              "{ run(\"ffplay -fs 桌面分享\", ProgRole::Player), stop(\"ffmpeg\", ProgRole::Encoder), "
              "open_folder(\"/tmp/录音/\", ProgRole::Any) }");
    EXPECT_EQ(testing::PrintToString(ProgRole::Converter), "ProgRole::Converter");
    EXPECT_EQ(testing::PrintToString(static_cast<ProgRole>(42)), "ProgRole(42)");
}
