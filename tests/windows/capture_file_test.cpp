// The capture file of a recording on Windows: what the program starts while
// it is written holds no handle of it, and a capture kept for its
// conversion leaves the capture file free for the next recording.
#include "core/capture_file.h"
#include "core/wav_writer.h"
#include "platform/windows/wide_text.h"
#include "wtest_support.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

bool write_file(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

}  // namespace

// A program started with handle inheritance while the capture is written
// (a player, the shut-down, a folder window) would otherwise hold the file
// open after the capture has closed it: its next start could not delete it.
TEST(CaptureFile, AProgramStartedWhileTheCaptureIsWrittenHoldsNoHandleOfIt)
{
    const std::wstring folder = scratch_folder(unique_name(L"capture"));
    const std::wstring capture = folder + L"recordfile.wav";
    WavWriter writer;
    ASSERT_TRUE(writer.open(utf8_from_wide(capture), {}));
    const std::wstring report = folder + L"started.txt";
    HANDLE started = spawn(copy_helper(L"sleeper", folder, L"started.exe"), L"\"" + report + L"\"", true);
    ASSERT_TRUE(started);
    ASSERT_TRUE(wait_until([&] { return file_exists(report); })) << "the program did not start";
    ASSERT_TRUE(writer.close());

    // Nobody holds it any more: the file goes while the program runs on.
    EXPECT_TRUE(DeleteFileW(capture.c_str())) << "error " << GetLastError();
    EXPECT_EQ(WaitForSingleObject(started, 0), DWORD(WAIT_TIMEOUT));
    TerminateProcess(started, 0);
    WaitForSingleObject(started, 30000);
}

// A conversion reads the kept copy. Windows keeps it by renaming the
// capture: a second name of a file that a program reads could not be
// deleted, and the next recording would have to wait for the conversion.
// So the capture file is free at once, and written anew it leaves the
// lesson being converted whole.
TEST(CaptureFile, ACaptureWhoseKeptCopyAConversionReadsIsFreedAtOnceAndTheLessonStaysWhole)
{
    const std::wstring folder = scratch_folder(unique_name(L"kept"));
    const std::wstring capture = folder + L"recordfile.wav";
    const std::wstring kept = folder + L"recordfile_2026-12-12_10-00-00.wav";
    ASSERT_TRUE(write_file(capture, "the first lesson"));
    ASSERT_TRUE(keep_capture(Build::Windows, capture, kept));
    EXPECT_EQ(read_file(kept), "the first lesson");

    // As ffmpeg opens its input: read-only, others may read and write.
    const int conversion = _wopen(kept.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_GE(conversion, 0);
    EXPECT_EQ(free_capture_file(capture).outcome, FreedCapture::Outcome::Free);
    ASSERT_TRUE(write_file(capture, "the next lesson"));
    EXPECT_EQ(read_file(kept), "the first lesson");
    _close(conversion);
}

// A capture file that a program still reads under its own name (a
// conversion of an older run) is held, not taken for a folder that cannot
// be written.
TEST(CaptureFile, ACaptureFileAProgramStillReadsIsHeld)
{
    const std::wstring folder = scratch_folder(unique_name(L"held"));
    const std::wstring capture = folder + L"recordfile.wav";
    ASSERT_TRUE(write_file(capture, "the first lesson"));
    const int conversion = _wopen(capture.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_GE(conversion, 0);
    EXPECT_EQ(free_capture_file(capture).outcome, FreedCapture::Outcome::Held);
    EXPECT_EQ(read_file(capture), "the first lesson");
    _close(conversion);
    EXPECT_EQ(free_capture_file(capture).outcome, FreedCapture::Outcome::Free);
}
