#pragma once
// A plain RIFF/WAVE file written while sound is captured. The header is
// written first with zero sizes and fixed when the file is closed, so a
// capture that ends normally leaves a file every player reads.
#include "core/build.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct WavFormat {
    int sample_rate = 44100;
    int channels = 1;
    int bits_per_sample = 16;
    bool is_float = false;   // IEEE float samples (format tag 3) instead of integer PCM (1)
};

// The 44-byte header of a file holding `data_bytes` bytes of samples.
std::string wav_header(const WavFormat& format, std::uint32_t data_bytes);

// The C library's mode that creates a file for writing which no program
// started meanwhile inherits: close-on-exec for the GNU C library ("e"), not
// inheritable for the Windows C runtime ("N"). Each library takes only its
// own letter. A program that held the capture file open would be taken for
// another recording into it.
const char* unshared_write_mode(Build build);

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    // The most sample bytes one file can describe; what comes beyond is dropped.
    static constexpr std::uint64_t max_data_bytes = 0xFFFFFFFFull - 37;   // even, leaving room for a pad byte

    // Creates (or replaces) `path`, kept from the programs started while it
    // is open, and writes a provisional header.
    bool open(const std::string& path, const WavFormat& format);
    // Appends samples; false when the file could not take them (the disk is
    // full), and from then on: the file keeps what came before.
    bool write(const char* data, std::size_t size);
    // Writes the real sizes into the header and closes the file. After a
    // failed write the file is still made whole, holding what reached it;
    // true when it could be.
    bool close();
    // True once a write has failed (error() tells why).
    bool write_failed() const { return write_failed_; }

    bool is_open() const { return file_ != nullptr; }
    std::uint64_t data_bytes() const { return data_bytes_; }
    const std::string& error() const { return error_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool write_failed_ = false;
    WavFormat format_;
    std::uint64_t data_bytes_ = 0;
    std::string error_;
};
