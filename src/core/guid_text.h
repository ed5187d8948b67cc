#pragma once
#include <array>
#include <cstdint>
#include <string>

// A GUID's 16 bytes in the order the system lays out its fields: a 32-bit,
// a 16-bit and a 16-bit field (each in the machine's byte order), then eight
// bytes.
struct GuidFields {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
std::string guid_text(const GuidFields& g);

// The fields of a libuuid value (16 bytes, the first three fields big-endian).
GuidFields guid_fields_from_uuid_bytes(const std::array<std::uint8_t, 16>& bytes);
