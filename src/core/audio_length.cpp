#include "core/audio_length.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace {

std::uint32_t u32_le(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

// Reads up to `n` bytes; how many were read.
std::streamsize read_bytes(std::istream& in, unsigned char* to, std::streamsize n)
{
    in.read(reinterpret_cast<char*>(to), n);
    return in.gcount();
}

// Skips `n` bytes; false when the file ends first.
bool skip_bytes(std::istream& in, std::uint64_t n)
{
    while (n > 0) {
        const auto step = static_cast<std::streamsize>(std::min<std::uint64_t>(n, 1 << 20));
        in.ignore(step);
        if (in.gcount() != step)
            return false;
        n -= std::uint64_t(step);
    }
    return true;
}

// How many bytes follow the read position: found by seeking to the end
// where the stream can, else by reading them.
std::uint64_t bytes_left(std::istream& in)
{
    const std::istream::pos_type here = in.tellg();
    if (here != std::istream::pos_type(-1) && in.seekg(0, std::ios::end)) {
        const std::istream::pos_type end = in.tellg();
        if (end != std::istream::pos_type(-1) && end >= here)
            return std::uint64_t(end - here);
    }
    in.clear();
    if (here != std::istream::pos_type(-1))
        in.seekg(here);
    std::uint64_t left = 0;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        left += std::uint64_t(in.gcount());
    return left;
}

struct Frame {
    unsigned length = 0;         // bytes, header included
    unsigned samples = 0;        // per channel
    unsigned sample_rate = 0;
};

// The layer III frame a 4-byte header describes; nothing when it is none.
std::optional<Frame> layer3_frame(const unsigned char* h)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const unsigned version = (h[1] >> 3) & 3;   // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
    const unsigned layer = (h[1] >> 1) & 3;     // 1: layer III
    const unsigned bitrate_index = h[2] >> 4;
    const unsigned rate_index = (h[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3)
        return std::nullopt;
    static constexpr std::array<unsigned, 15> mpeg1_kbps{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<unsigned, 15> mpeg2_kbps{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr std::array<unsigned, 3> mpeg1_rates{44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    Frame f;
    f.sample_rate = mpeg1_rates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    f.samples = mpeg1 ? 1152 : 576;
    const unsigned kbps = mpeg1 ? mpeg1_kbps[bitrate_index] : mpeg2_kbps[bitrate_index];
    const unsigned padding = (h[2] >> 1) & 1;
    f.length = (mpeg1 ? 144 : 72) * kbps * 1000 / f.sample_rate + padding;
    return f;
}

}  // namespace

std::optional<double> wav_seconds(std::istream& in)
{
    unsigned char riff[12];
    if (read_bytes(in, riff, 12) != 12 || std::string(reinterpret_cast<char*>(riff), 4) != "RIFF" ||
        std::string(reinterpret_cast<char*>(riff) + 8, 4) != "WAVE")
        return std::nullopt;
    std::uint32_t byte_rate = 0;
    for (;;) {
        unsigned char chunk[8];
        if (read_bytes(in, chunk, 8) != 8)
            return std::nullopt;
        const std::string id(reinterpret_cast<char*>(chunk), 4);
        const std::uint32_t size = u32_le(chunk + 4);
        if (id == "fmt ") {
            unsigned char fmt[16];
            if (size < 16 || read_bytes(in, fmt, 16) != 16)
                return std::nullopt;
            byte_rate = u32_le(fmt + 8);
            if (!skip_bytes(in, size - 16 + (size & 1)))
                return std::nullopt;
        } else if (id == "data") {
            if (byte_rate == 0)
                return std::nullopt;
            // Only what is there: a file cut short holds less than its header
            // says. Told by where the file ends, not by reading the samples,
            // so a long capture costs no more than a short one.
            return double(std::min<std::uint64_t>(size, bytes_left(in))) / byte_rate;
        } else if (!skip_bytes(in, std::uint64_t(size) + (size & 1))) {
            return std::nullopt;
        }
    }
}

std::optional<double> mp3_seconds(std::istream& in)
{
    unsigned char h[10];
    if (read_bytes(in, h, 4) != 4)
        return std::nullopt;
    if (h[0] == 'I' && h[1] == 'D' && h[2] == '3') {
        if (read_bytes(in, h + 4, 6) != 6)
            return std::nullopt;
        const std::uint64_t size = (std::uint64_t(h[6] & 0x7F) << 21) | ((h[7] & 0x7F) << 14) | ((h[8] & 0x7F) << 7) |
                                   (h[9] & 0x7F);
        const bool footer = (h[5] & 0x10) != 0;
        if (!skip_bytes(in, size + (footer ? 10 : 0)) || read_bytes(in, h, 4) != 4)
            return std::nullopt;
    }
    std::optional<Frame> frame = layer3_frame(h);
    if (!frame)
        return std::nullopt;
    double seconds = 0;
    for (;;) {
        // Counted once the whole frame is there.
        if (!skip_bytes(in, frame->length - 4))
            break;
        seconds += double(frame->samples) / frame->sample_rate;
        if (read_bytes(in, h, 4) != 4 || !(frame = layer3_frame(h)))
            break;
    }
    return seconds;
}
