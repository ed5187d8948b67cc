/*
 * Tests how audio lengths are read from streams. mp3_seconds counts whole MPEG frames after an
 * optional ID3v2 tag. wav_seconds finds the data chunk and divides the sample bytes actually
 * present by the byte rate. The table cases are fed in through istringstream. The last test uses
 * CountingFile to show that a long WAV is measured by seeking, not by reading its samples.
 */
#include "core/audio_length.h"
#include "core/wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

// `count` frames of the given 4-byte header and frame length, zero-filled.
std::string frames(const std::string& header, std::size_t length, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += header + std::string(length - 4, '\0');
    return out;
}

// An ID3v2 tag of `size` bytes after its header (the size as syncsafe bytes).
std::string id3_tag(unsigned size)
{
    // Six fixed bytes come first, then four size bytes holding seven bits each, most significant
    // first; for 300 these are 0, 0, 2, 44, since 2 * 128 + 44 = 300.
    std::string tag("ID3\x04\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        tag += char((size >> shift) & 0x7F);
    return tag + std::string(size, 'x');
}

const std::string mpeg1_128k_44100("\xFF\xFB\x90\x00", 4);   // 417 bytes, 1152 samples
const std::string mpeg25_8k_8000("\xFF\xE3\x18\x00", 4);     // 72 bytes, 576 samples

}  // namespace

TEST(AudioLength, Mp3CountsOnlyWholeFramesFromTheStart)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<double> seconds;
    };
    // Each expected length is frames times samples per frame over the rate: ten 417-byte frames
    // give 10 * 1152 / 44100, about 0.261 s. A cut inside the eleventh frame or its header still
    // gives ten, since only complete frames count. Trailing bytes that are not a frame end the
    // count, and no frame at all gives no value.
    const Case cases[] = {
        {"whole frames", frames(mpeg1_128k_44100, 417, 10), 10 * 1152 / 44100.0},
        {"after an ID3v2 tag", id3_tag(300) + frames(mpeg1_128k_44100, 417, 10), 10 * 1152 / 44100.0},
        {"cut inside the last frame", frames(mpeg1_128k_44100, 417, 11).substr(0, 417 * 10 + 200),
         10 * 1152 / 44100.0},
        {"cut inside a header", frames(mpeg1_128k_44100, 417, 11).substr(0, 417 * 10 + 2), 10 * 1152 / 44100.0},
        {"MPEG 2.5 at 8000 Hz", frames(mpeg25_8k_8000, 72, 25), 25 * 576 / 8000.0},
        {"frames then other bytes", frames(mpeg1_128k_44100, 417, 3) + std::string(500, 'T'), 3 * 1152 / 44100.0},
        {"empty", "", std::nullopt},
        {"a tag alone", id3_tag(20), std::nullopt},
        {"no frame", std::string(1000, 'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.bytes);
        const std::optional<double> seconds = mp3_seconds(in);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds)
            EXPECT_NEAR(*seconds, *c.seconds, 1e-9);
    }
}

TEST(AudioLength, WavCountsTheSampleBytesThatAreThere)
{
    const WavFormat format{8000, 1, 16, false};   // 16000 bytes a second
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<double> seconds;
    };
    // At 16000 bytes a second the length follows the bytes present, not the header's count: a
    // header saying 32000 with 8000 bytes after it gives 0.5 s. The LIST case puts a 12-byte chunk
    // (size 3 plus its pad byte) between the first 36 header bytes and the data chunk, so the
    // reader must skip chunks by their sizes.
    const Case cases[] = {
        {"whole", wav_header(format, 32000) + std::string(32000, '\1'), 2.0},
        {"cut short", wav_header(format, 32000) + std::string(8000, '\1'), 0.5},
        {"no samples", wav_header(format, 0), 0.0},
        {"another chunk first",
         wav_header(format, 0).substr(0, 36) + std::string("LIST\x03\x00\x00\x00" "abc\0", 12) +
             wav_header(format, 16000).substr(36) + std::string(16000, '\1'),
         1.0},
        {"no WAVE file", std::string(100, 'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.bytes);
        const std::optional<double> seconds = wav_seconds(in);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds)
            EXPECT_NEAR(*seconds, *c.seconds, 1e-9);
    }
}

namespace {

// A file of `size` bytes that starts with `head` (zeros after it), served
// without holding it, counting the bytes that are read from it.
class CountingFile : public std::streambuf {
public:
    // Pretends to be a large zero-filled file that starts with a given head, and counts every byte
    // read from it.
    CountingFile(std::string head, std::uint64_t size) : head_(std::move(head)), size_(size) {}
    std::uint64_t bytes_read() const { return read_; }

protected:
    // Serves at most the next 4096 bytes from position at_, taking them from head_ while within it
    // and zeros after it, and adds them to read_.
    int_type underflow() override
    {
        if (at_ >= size_)
            return traits_type::eof();
        const std::size_t n = std::size_t(std::min<std::uint64_t>(sizeof buffer_, size_ - at_));
        for (std::size_t i = 0; i < n; ++i)
            buffer_[i] = at_ + i < head_.size() ? head_[std::size_t(at_ + i)] : '\0';
        setg(buffer_, buffer_, buffer_ + n);
        at_ += n;
        read_ += n;
        return traits_type::to_int_type(buffer_[0]);
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        // The stream's logical position is at_ minus the bytes still unread in the buffer.
        const std::uint64_t here = at_ - std::uint64_t(egptr() - gptr());
        const std::uint64_t base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? here : size_;
        return seekpos(pos_type(off_type(base) + off), std::ios_base::in);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override
    {
        if (off_type(pos) < 0 || std::uint64_t(off_type(pos)) > size_)
            return pos_type(off_type(-1));
        at_ = std::uint64_t(off_type(pos));
        // An empty get area makes the next read underflow at the new position, and seeking itself
        // adds nothing to read_.
        setg(buffer_, buffer_, buffer_);
        return pos;
    }

private:
    std::string head_;
    std::uint64_t size_;
    std::uint64_t at_ = 0;
    std::uint64_t read_ = 0;
    char buffer_[4096];
};

}  // namespace

// A start looks at every kept capture and a stop at its capture: a long
// lesson's file is measured by its header and where it ends, not read.
TEST(AudioLength, AWavsLengthIsToldWithoutReadingItsSamples)
{
    const WavFormat format{44100, 2, 16, false};   // 176400 bytes a second
    // 45 minutes at 176400 bytes a second is 476280000 bytes, which still fits the header's 32-bit
    // size.
    const std::uint64_t lesson = 45ull * 60 * 176400;
    struct Case {
        const char* name;
        std::uint64_t header_says, there;
    };
    const Case cases[] = {{"whole", lesson, lesson}, {"cut short", lesson, lesson / 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingFile file(wav_header(format, std::uint32_t(c.header_says)), 44 + c.there);
        std::istream in(&file);
        const std::optional<double> seconds = wav_seconds(in);
        ASSERT_TRUE(seconds.has_value());
        // In the cut-short case the file holds a third of the lesson, 158760000 bytes, so 900 s,
        // although the header says 2700 s.
        EXPECT_NEAR(*seconds, double(c.there) / 176400, 1e-9);
        EXPECT_LE(file.bytes_read(), 64u * 1024) << "the samples were read";
    }
}
