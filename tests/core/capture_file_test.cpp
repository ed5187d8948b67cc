#include "core/capture_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("orvanta-capture-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string text_of(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_free(const fs::path& capture) { return free_capture_file(capture).outcome == FreedCapture::Outcome::Free; }

}  // namespace

// Linux keeps a second name and the capture file stays; Windows renames it.
// Either way the next start frees the capture file, and the kept copy holds
// the lesson on.
TEST(CaptureFile, TheCaptureIsKeptForItsConversionAndTheCaptureFileIsFreedAtOnce)
{
    for (Build build : {Build::Linux, Build::Windows}) {
        SCOPED_TRACE(build == Build::Linux ? "Linux" : "Windows");
        TempDir dir;
        const fs::path capture = dir.path / "recordfile.wav", kept = dir.path / "recordfile_2026-12-12_10-00-00.wav";
        write_text(capture, "lesson");
        ASSERT_TRUE(keep_capture(build, capture, kept));
        EXPECT_EQ(text_of(kept), "lesson");
        EXPECT_EQ(fs::exists(capture), build == Build::Linux);
        EXPECT_TRUE(is_free(capture));
        EXPECT_FALSE(fs::exists(capture));
        write_text(capture, "the next lesson");
        EXPECT_EQ(text_of(kept), "lesson");
    }
}

// What cannot take a second name (on FAT and some network shares no file
// can; a folder never can) is renamed to the kept name instead.
TEST(CaptureFile, WhatCannotTakeASecondNameIsRenamedToTheKeptName)
{
    TempDir dir;
    const fs::path capture = dir.path / "recordfile.wav", kept = dir.path / "recordfile_2026-12-12_10-00-00.wav";
    fs::create_directory(capture);
    write_text(capture / "lesson", "lesson");
    ASSERT_TRUE(keep_capture(Build::Linux, capture, kept));
    EXPECT_FALSE(fs::exists(capture));
    EXPECT_EQ(text_of(kept / "lesson"), "lesson");
}

TEST(CaptureFile, AKeptCaptureIsNeverTakenByAnother)
{
    TempDir dir;
    const fs::path capture = dir.path / "recordfile.wav", kept = dir.path / "recordfile_2026-12-12_10-00-00.wav";
    write_text(capture, "this lesson");
    write_text(kept, "the lesson before");
    for (Build build : {Build::Linux, Build::Windows}) {
        EXPECT_FALSE(keep_capture(build, capture, kept));
        EXPECT_EQ(text_of(kept), "the lesson before");
        EXPECT_EQ(text_of(capture), "this lesson");
    }
}

TEST(CaptureFile, ACaptureFileIsFreeOnlyOnceNothingOfThatNameIsLeft)
{
    TempDir dir;
    const fs::path capture = dir.path / "recordfile.wav";
    EXPECT_TRUE(is_free(capture));   // none there
    fs::create_directories(capture / "held");  // a name no deletion frees
    EXPECT_EQ(free_capture_file(capture).outcome, FreedCapture::Outcome::Held);
    EXPECT_TRUE(fs::exists(capture / "held"));
}
