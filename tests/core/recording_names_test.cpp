#include "core/recording_names.h"

#include <gtest/gtest.h>
#include <set>

TEST(RecordingNames, AFreeNameIsKeptAndATakenOneGetsTheFirstFreeCounter)
{
    struct Case {
        std::string name;
        std::set<std::string> taken;
        std::string expected;
    };
    const Case cases[] = {
        {"/r/2026-12-12_10-00-00.mp3", {}, "/r/2026-12-12_10-00-00.mp3"},
        {"/r/2026-12-12_10-00-00.mp3", {"/r/2026-12-12_10-00-00.mp3"}, "/r/2026-12-12_10-00-00_2.mp3"},
        {"/r/a.mp3", {"/r/a.mp3", "/r/a_2.mp3", "/r/a_3.mp3"}, "/r/a_4.mp3"},
        {"/r/a.mp3", {"/r/a_2.mp3"}, "/r/a.mp3"},
        {"D:\\录音.d\\a", {"D:\\录音.d\\a"}, "D:\\录音.d\\a_2"},   // a dot in a folder is no extension
        // A demonstration's mp4 takes the same rule.
        {"/r/2026-12-12_10-00-00.mp4", {}, "/r/2026-12-12_10-00-00.mp4"},
        {"/r/2026-12-12_10-00-00.mp4", {"/r/2026-12-12_10-00-00.mp4", "/r/2026-12-12_10-00-00_2.mp4"},
         "/r/2026-12-12_10-00-00_3.mp4"},
        {"D:\\m\\2026-12-12_10-00-00.mp4", {"D:\\m\\2026-12-12_10-00-00.mp4"}, "D:\\m\\2026-12-12_10-00-00_2.mp4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(free_file_name(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; }), c.expected)
            << c.name;
}
