/*
 * Formats GUID fields as braced upper-case hexadecimal and builds those fields from 16 big-endian
 * uuid bytes.
 */
#include "core/guid_text.h"

#include <cstdio>

std::string guid_text(const GuidFields& g)
{
    // The 38 characters of the braced form plus the terminating NUL fit exactly.
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(g.data1), unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1], g.data4[2],
                  g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return buf;
}

GuidFields guid_fields_from_uuid_bytes(const std::array<std::uint8_t, 16>& b)
{
    GuidFields g;
    // Bytes 0x12,0x34,0x56,0x78 give data1 0x12345678.
    g.data1 = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
    g.data2 = std::uint16_t(b[4] << 8 | b[5]);
    g.data3 = std::uint16_t(b[6] << 8 | b[7]);
    for (int i = 0; i < 8; ++i)
        g.data4[i] = b[8 + i];
    return g;
}
