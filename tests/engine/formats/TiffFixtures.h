#pragma once
// A TIFF made byte by byte, for what libtiff's writer will not make: sides
// no real image has, or one small uncompressed strip for a seed.

#include <cstdint>
#include <string>

namespace teintelle::test {

// A little-endian TIFF whose only directory describes one uncompressed strip
// of 8-bit samples (photometric 1: grey, 2: RGB) at `stripOffset`, of
// `stripBytes` bytes; zeros up to that offset, where the caller's pixels go.
inline std::string tiffHead(std::uint32_t width, std::uint32_t height, std::uint32_t samples,
                            std::uint32_t photometric, std::uint32_t stripOffset, std::uint32_t stripBytes)
{
    std::string bytes("II*\0\x08\0\0\0", 8);
    auto put16 = [&](unsigned v) { bytes += char(v & 0xFF), bytes += char(v >> 8); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    const std::uint32_t entries[][3] = {{256, 4, width},       {257, 4, height},  {258, 3, 8},
                                        {262, 3, photometric}, {273, 4, stripOffset}, {277, 3, samples},
                                        {278, 4, height},      {279, 4, stripBytes}};
    put16(8);
    for (const auto& entry : entries) {
        put16(entry[0]);
        put16(entry[1]);
        put32(1);
        put32(entry[2]);
    }
    put32(0);
    bytes.resize(stripOffset, '\0');
    return bytes;
}

} // namespace teintelle::test
