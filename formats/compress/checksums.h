#pragma once

#include <cstdint>
#include <span>

namespace fluxel {

// The checksums a PNG file carries, written here rather than loaded from
// zlib with every start of fluxel-render.

// The CRC-32 of a PNG chunk (ISO 3309), continued from crc (0 for none).
std::uint32_t Crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

// The Adler-32 that ends a zlib stream, continued from adler (1 for none).
std::uint32_t Adler32(std::span<const std::uint8_t> data, std::uint32_t adler = 1);

// The Adler-32 of two pieces one after the other, from the first's, the
// second's and the second's length.
std::uint32_t Adler32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondLength);

} // namespace fluxel
