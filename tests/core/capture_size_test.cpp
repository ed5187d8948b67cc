/*
 * Tests how the capture size is chosen from the saved xrandr output. choose_capture_size takes the
 * file's first line and cuts it after a "current " marker, or else from its eighth character. It
 * then stops at the first comma, drops blanks, and either accepts the result or falls back to the
 * given screen size, logging each step. read_capture_size_file and capture_size_file_text decide
 * what text the file yields before that.
 */
#include "core/capture_size.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

const std::string xrandr_first =
    "Screen 0: minimum 320 x 200, current 1920 x 1080, maximum 16384 x 16384";

TEST(CaptureSize, XrandrCurrentSizeIsUsedWithItsFourStepLines)
{
    // The log holds the first line, the text after the marker, the text before the comma, the
    // blank-free result and the acceptance line.
    const auto choice = choose_capture_size(xrandr_first + "\nVirtual-1 connected primary 1920x1080+0+0\n", 1280, 720);
    EXPECT_EQ(choice.size_text, "1920x1080");
    EXPECT_EQ(choice.log, (Lines{xrandr_first, "1920 x 1080, maximum 16384 x 16384", "1920 x 1080", "1920x1080",
                                 "用新的全屏参数：1920x1080"}));
}

TEST(CaptureSize, NoFileMeansScreenSizeAndNoLog)
{
    // Without a file, the given screen size is used as it is.
    const auto choice = choose_capture_size(std::nullopt, 1536, 864);
    EXPECT_EQ(choice.size_text, "1536x864");
    EXPECT_TRUE(choice.log.empty());
}

struct RuleCase {
    const char* name;
    std::string file;
    std::string result;     // the fourth step line
    bool accepted;
};

TEST(CaptureSize, AcceptedAndRejectedResults)
{
    // A result is accepted only if it has at least four characters and its first lower-case x is
    // neither first nor last, so abxcdx passes although it ends in x. A rejection adds a sixth log
    // line naming the fallback size. Shell characters are not filtered at this stage.
    const RuleCase cases[] = {
        {"no comma after the marker", "Screen 0: current 1920 x 1080", "", false},
        {"x first", "current x1080, more", "x1080", false},
        {"x last", "current 1920x, more", "1920x", false},
        {"three characters", "current 1x8, more", "1x8", false},
        {"no x at all", "current 19208, more", "19208", false},
        {"upper-case X only", "current 1920X1080, more", "1920X1080", false},
        {"four characters", "current 19x8, more", "19x8", true},
        {"anything with an inner first x", "current ab x cd x, more", "abxcdx", true},
        {"tabs and controls trimmed", "current \t 1280 x 720\t\x01, more", "1280x720", true},
        {"carriage return ends the line", "current 1280 x 720, m\r\nsecond, line", "1280x720", true},
        {"byte-order mark skipped", "\xEF\xBB\xBF" "current 1024 x 768, more", "1024x768", true},
        {"no marker: from the eighth character", "1234567800x600,", "800x600", true},
        {"no marker, short line", "1234567", "", false},
        {"marker at the very end", "abc current", "", false},
        {"marker and one character", "current ,", "", false},
        {"empty file", "", "", false},
        {"binary", std::string("\x7F" "ELF\x02\x01\x01\x00\x00\xff\xfe,x", 13),
         "\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"shell characters survive the rule", "current 1920x1080;reboot, more", "1920x1080;reboot", true},
    };
    for (const auto& c : cases) {
        const auto choice = choose_capture_size(c.file, 1280, 720);
        ASSERT_GE(choice.log.size(), 5u) << c.name;
        EXPECT_EQ(choice.log[3], c.result) << c.name;
        if (c.accepted) {
            EXPECT_EQ(choice.size_text, c.result) << c.name;
            EXPECT_EQ(choice.log.size(), 5u) << c.name;
            EXPECT_EQ(choice.log[4], "用新的全屏参数：" + c.result) << c.name;
        } else {
            EXPECT_EQ(choice.size_text, "1280x720") << c.name;
            EXPECT_EQ(choice.log.size(), 6u) << c.name;
            EXPECT_EQ(choice.log[4], "新的全屏参数不合适：" + c.result) << c.name;
            EXPECT_EQ(choice.log[5], "用原来的全屏参数：1280x720") << c.name;
        }
    }
}

TEST(CaptureSize, StepLinesOfAMarkerlessLine)
{
    // With no marker the first seven characters are skipped, so "Screen:" goes and "800 x 600"
    // remains.
    const auto choice = choose_capture_size(std::string("Screen:800 x 600, fine"), 640, 480);
    EXPECT_EQ(choice.log, (Lines{"Screen:800 x 600, fine", "800 x 600, fine", "800 x 600", "800x600",
                                 "用新的全屏参数：800x600"}));
}

TEST(CaptureSize, BadBytesAreReplacedInTheLog)
{
    const auto choice = choose_capture_size(std::string("current \xff\xfe 1x, a"), 10, 20);
    EXPECT_EQ(choice.log[0], "current \xEF\xBF\xBD\xEF\xBF\xBD 1x, a");
    // A leading byte-order mark is dropped, and the bad byte after "ok" is replaced.
    EXPECT_EQ(capture_size_file_text("\xEF\xBB\xBFok\xC3"), "ok\xEF\xBF\xBD");
}

class CaptureSizeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Uses one folder per process id, removed again after each test.
        dir = std::filesystem::temp_directory_path() / ("orvanta-capture-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes)
    {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path dir;
};

TEST_F(CaptureSizeFile, MissingEmptyHugeAndOrdinaryFiles)
{
    // A missing file gives no value, while an empty file or a folder gives empty text, which the
    // rules then reject.
    EXPECT_EQ(read_capture_size_file((dir / "none.txt").string()), std::nullopt);
    EXPECT_EQ(read_capture_size_file(write("empty.txt", "")), std::string());
    EXPECT_EQ(read_capture_size_file(write("ok.txt", xrandr_first + "\n")), xrandr_first + "\n");

    // A huge file with a good first line is still not xrandr's output.
    const std::string huge = xrandr_first + "\n" + std::string(capture_size_file_limit, 'a');
    // A file longer than capture_size_file_limit yields empty text even though its first line is
    // good, so the given screen size is kept.
    const auto read = read_capture_size_file(write("huge.txt", huge));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, "");
    EXPECT_EQ(choose_capture_size(read, 1280, 720).size_text, "1280x720");

    // A folder of that name cannot be read as a file.
    std::filesystem::create_directories(dir / "folder.txt");
    EXPECT_EQ(read_capture_size_file((dir / "folder.txt").string()), std::string());
}

}  // namespace
