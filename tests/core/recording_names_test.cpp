/*
 * Tests file naming for recordings. free_file_name keeps a name unless the given predicate reports
 * it taken. kept_capture_name and kept_capture_mp3_stem map a capture file to a copy named after
 * its mp3, and back again.
 */
#include "core/recording_names.h"

#include <gtest/gtest.h>
#include <set>

// When the name is taken, "_N" goes before the extension, with N counting up from 2 to the first
// free value. Only the part after the last '/' or '\' can hold an extension. A taken "a_2" alone
// does not stop "a" from being used.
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

// The kept name is the capture's stem, "_", the mp3's file stem and the capture's extension,
// placed in the capture's own folder. The mp3's folder, written with either separator, is dropped.
TEST(RecordingNames, ACaptureIsKeptBesideItselfUnderTheNameOfItsMp3)
{
    struct Case {
        std::string capture, mp3, kept;
    };
    const Case cases[] = {
        {"recordfile.wav", "/r/2026-12-12_10-00-00.mp3", "recordfile_2026-12-12_10-00-00.wav"},
        {"recordfile.wav", "/r/2026-12-12_10-00-00_2.mp3", "recordfile_2026-12-12_10-00-00_2.wav"},
        {"recordfile.wav", "D:\\my media\\2026-12-12_10-00-00.mp3", "recordfile_2026-12-12_10-00-00.wav"},
        {"/p/recordfile.wav", "2026-12-12_10-00-00.mp3", "/p/recordfile_2026-12-12_10-00-00.wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kept_capture_name(c.capture, c.mp3), c.kept) << c.mp3;
        // Strips any folder from the kept name, then checks that kept_capture_mp3_stem recovers
        // the mp3's file name minus the four characters of ".mp3".
        const std::string file = c.kept.substr(c.kept.find_last_of('/') == std::string::npos ? 0 : c.kept.find_last_of('/') + 1);
        const std::string mp3_file = c.mp3.substr(c.mp3.find_last_of("/\\") + 1);
        EXPECT_EQ(kept_capture_mp3_stem(c.capture, file), mp3_file.substr(0, mp3_file.size() - 4)) << c.mp3;
    }
    // A different stem or extension, nothing after the '_', or a folder in front each give an
    // empty result.
    for (const char* other : {"recordfile.wav", "recordfile_.wav", "recordfile_x.mp3", "other_x.wav", "a/recordfile_x.wav"})
        EXPECT_EQ(kept_capture_mp3_stem("recordfile.wav", other), "") << other;
}
