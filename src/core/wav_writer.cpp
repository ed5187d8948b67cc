#include "core/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {
void put_u32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_u16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
}  // namespace

std::string wav_header(const WavFormat& format, std::uint32_t data_bytes)
{
    const std::uint16_t block_align = static_cast<std::uint16_t>(format.channels * (format.bits_per_sample / 8));
    std::string out;
    out.reserve(44);
    out += "RIFF";
    // An odd sample block is followed by one pad byte, which the RIFF size counts.
    put_u32(out, 36 + data_bytes + (data_bytes & 1u));
    out += "WAVE";
    out += "fmt ";
    put_u32(out, 16);
    put_u16(out, format.is_float ? 3 : 1);
    put_u16(out, static_cast<std::uint16_t>(format.channels));
    put_u32(out, static_cast<std::uint32_t>(format.sample_rate));
    put_u32(out, static_cast<std::uint32_t>(format.sample_rate) * block_align);
    put_u16(out, block_align);
    put_u16(out, static_cast<std::uint16_t>(format.bits_per_sample));
    out += "data";
    put_u32(out, data_bytes);
    return out;
}

const char* unshared_write_mode(Build build) { return build == Build::Windows ? "wbN" : "wbe"; }

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, const WavFormat& format)
{
    close();
    error_.clear();
    format_ = format;
    data_bytes_ = 0;
    file_ = std::fopen(path.c_str(), unshared_write_mode(this_build));
    if (!file_) {
        error_ = std::strerror(errno);
        return false;
    }
    // Unbuffered: what a write reports written is in the file, so a file
    // whose disk runs full still gets a header that counts just that.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    path_ = path;
    write_failed_ = false;
    const std::string header = wav_header(format_, 0);
    // Flushed at once, so even a capture that never stops leaves a WAVE file.
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() || std::fflush(file_) != 0) {
        error_ = std::strerror(errno);
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

bool WavWriter::write(const char* data, std::size_t size)
{
    if (!file_ || write_failed_)
        return false;   // nothing after a gap: the file holds what came before it
    // Keep whole sample frames and stay within what the header can count.
    const std::uint64_t room = max_data_bytes - data_bytes_;
    std::size_t take = size;
    if (take > room) {
        const std::uint64_t frame = static_cast<std::uint64_t>(format_.channels) * (format_.bits_per_sample / 8);
        take = static_cast<std::size_t>(frame ? room - room % frame : room);
    }
    const std::size_t written = take ? std::fwrite(data, 1, take, file_) : 0;
    data_bytes_ += written;
    if (written != take) {
        error_ = std::strerror(errno);
        write_failed_ = true;
        return false;
    }
    return true;
}

bool WavWriter::close()
{
    if (!file_)
        return true;
    bool ok = true;
    if (write_failed_) {
        // The disk is full: the header counts the whole sample frames that
        // reached the file, and what came after them is cut off below.
        const std::uint64_t frame = static_cast<std::uint64_t>(format_.channels) * (format_.bits_per_sample / 8);
        if (frame)
            data_bytes_ -= data_bytes_ % frame;
        if (data_bytes_ & 1u)
            data_bytes_ -= frame;   // no room for the pad byte either
    } else if (data_bytes_ & 1u) {
        ok = std::fputc(0, file_) != EOF;
    }
    const std::string header = wav_header(format_, static_cast<std::uint32_t>(data_bytes_));
    std::clearerr(file_);
    if (!ok || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        error_ = std::strerror(errno);
        ok = false;
    }
    if (std::fclose(file_) != 0 && ok) {
        error_ = std::strerror(errno);
        ok = false;
    }
    file_ = nullptr;
    if (write_failed_ && ok) {
        std::error_code ignored;
        std::filesystem::resize_file(path_, 44 + data_bytes_, ignored);
    }
    return ok;
}
