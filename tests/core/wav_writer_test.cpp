/*
 * Checks the WAV writer. It covers the 44-byte RIFF header built from the sample format and the
 * sizes patched in on close or destruction. It also covers the pad byte after an odd data block,
 * truncation of an old file, failure reports on open and on a full disk, and a close-on-exec
 * descriptor. Files go to a per-process temporary folder that is removed after each test.
 */
#include "core/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {
// Reads four bytes as little-endian by shifting in the highest-offset byte first, so s[at] ends up
// as the low byte.
std::uint32_t u32_at(const std::string& s, size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

std::uint16_t u16_at(const std::string& s, size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TempDir {
    // The process id in the folder name keeps test processes that run at the same time from
    // sharing files.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("orvanta-wav-" + std::to_string(::getpid()));
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
};
}  // namespace

TEST(WavWriter, HeaderDescribesTheFormat)
{
    const std::string h = wav_header({48000, 2, 16, false}, 1000);
    ASSERT_EQ(h.size(), 44u);
    EXPECT_EQ(h.substr(0, 4), "RIFF");
    // The RIFF size is the data size plus the 36 header bytes after this field: 1000 + 36 = 1036.
    EXPECT_EQ(u32_at(h, 4), 1036u);
    EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(h, 16), 16u);
    EXPECT_EQ(u16_at(h, 20), 1);          // integer PCM
    EXPECT_EQ(u16_at(h, 22), 2);          // channels
    EXPECT_EQ(u32_at(h, 24), 48000u);     // sample rate
    // 48000 samples × 2 channels × 2 bytes = 192000 bytes per second, and one frame of 2 × 2 bytes
    // gives the block align of 4.
    EXPECT_EQ(u32_at(h, 28), 192000u);    // bytes per second
    EXPECT_EQ(u16_at(h, 32), 4);          // block align
    EXPECT_EQ(u16_at(h, 34), 16);
    EXPECT_EQ(h.substr(36, 4), "data");
    EXPECT_EQ(u32_at(h, 40), 1000u);

    EXPECT_EQ(u16_at(wav_header({44100, 1, 32, true}, 0), 20), 3);   // float samples
}

TEST(WavWriter, CloseFixesTheSizesInTheHeader)
{
    TempDir dir;
    const auto file = dir.path / "recordfile.wav";
    WavWriter w;
    ASSERT_TRUE(w.open(file.string(), {8000, 1, 16, false}));
    // The data size reads 0 until close writes it.
    EXPECT_EQ(u32_at(read_file(file), 40), 0u);   // provisional until the stop
    const std::string samples(1600, '\x11');
    ASSERT_TRUE(w.write(samples.data(), samples.size()));
    ASSERT_TRUE(w.write(samples.data(), 400));
    ASSERT_TRUE(w.close());
    EXPECT_FALSE(w.is_open());

    const std::string wav = read_file(file);
    // 1600 + 400 bytes were written, so the data size is 2000 and the RIFF size is 2036.
    ASSERT_EQ(wav.size(), 44u + 2000u);
    EXPECT_EQ(u32_at(wav, 4), 36u + 2000u);
    EXPECT_EQ(u32_at(wav, 40), 2000u);
}

TEST(WavWriter, OddSampleBlockGetsAPadByte)
{
    TempDir dir;
    const auto file = dir.path / "odd.wav";
    WavWriter w;
    ASSERT_TRUE(w.open(file.string(), {8000, 1, 8, false}));
    ASSERT_TRUE(w.write("abc", 3));
    ASSERT_TRUE(w.close());
    const std::string wav = read_file(file);
    // Three 8-bit samples get one pad byte on close: the data size stays 3, but the file length
    // and the RIFF size count the pad, 36 + 4 = 40.
    ASSERT_EQ(wav.size(), 44u + 4u);
    EXPECT_EQ(u32_at(wav, 40), 3u);
    EXPECT_EQ(u32_at(wav, 4), 36u + 4u);
}

TEST(WavWriter, ReplacesAnOldFileAndReportsAnUnwritablePlace)
{
    TempDir dir;
    const auto file = dir.path / "recordfile.wav";
    std::ofstream(file) << std::string(5000, 'x');
    {
        WavWriter w;
        ASSERT_TRUE(w.open(file.string(), {}));
    }   // the destructor closes and fixes the header
    // Opening truncates the 5000-byte file, and with nothing written only the header remains.
    EXPECT_EQ(read_file(file).size(), 44u);

    WavWriter bad;
    EXPECT_FALSE(bad.open((dir.path / "no-such-folder" / "x.wav").string(), {}));
    EXPECT_FALSE(bad.error().empty());
    EXPECT_FALSE(bad.write("ab", 2));
}

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>

TEST(WavWriter, AFullDiskLeavesAWholeFileOfWhatReachedIt)
{
    // The process may write no file beyond 44 + 10001 bytes: as a disk
    // that runs full in the middle of a sample frame.
    TempDir dir;
    const auto file = dir.path / "recordfile.wav";
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes a write past the size limit fail instead of ending the process.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 44 + 10001;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    WavWriter w;
    bool opened = w.open(file.string(), {8000, 2, 16, false});   // 4-byte frames
    bool first = w.write(std::string(8000, '\1').data(), 8000);
    bool second = w.write(std::string(8000, '\2').data(), 8000);
    bool third = w.write(std::string(400, '\3').data(), 400);
    bool closed = w.close();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_TRUE(opened);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(third);
    EXPECT_TRUE(w.write_failed());
    EXPECT_FALSE(w.error().empty());
    EXPECT_TRUE(closed);
    const std::string wav = read_file(file);
    // The first 8000 bytes fit. The second write had room for only 2001 bytes, and just 2000 of
    // them form whole 4-byte frames, so 44 + 10000 bytes remain and close still succeeds.
    ASSERT_EQ(wav.size(), 44u + 10000u);   // the whole frames that reached it
    EXPECT_EQ(u32_at(wav, 40), 10000u);
    EXPECT_EQ(u32_at(wav, 4), 36u + 10000u);
    EXPECT_EQ(wav.substr(44, 8000), std::string(8000, '\1'));
    EXPECT_EQ(wav.substr(44 + 8000), std::string(2000, '\2'));
}
#endif

TEST(WavWriter, NoProgramStartedDuringTheRecordingInheritsTheFile)
{
    // The Windows build's check starts a program that inherits handles
    // (tests/windows, under wine).
    if (this_build != Build::Linux)
        return;

    TempDir dir;
    const auto file = dir.path / "recordfile.wav";
    WavWriter w;
    ASSERT_TRUE(w.open(file.string(), {}));
    // The kernel's record of the writer's descriptor: its flags are close-on-exec.
    std::string flags;
    // Finds this process's descriptor whose link in /proc/self/fd leads to the file, then takes
    // the flags line from its fdinfo entry, which is written in octal.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec) != std::filesystem::canonical(file))
            continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);)
            if (line.rfind("flags:", 0) == 0)
                flags = line.substr(6);
    }
    ASSERT_FALSE(flags.empty()) << "no descriptor of this process is open on the file";
    constexpr unsigned long close_on_exec = 02000000;   // O_CLOEXEC
    EXPECT_NE(std::stoul(flags, nullptr, 8) & close_on_exec, 0u) << flags;
}
