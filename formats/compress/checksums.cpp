#include "checksums.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fluxel {

namespace {

// Sixteen tables, so that sixteen bytes are taken at a time: table k gives
// a byte's part of the CRC when k more bytes follow it.
constexpr auto kCrcTables = [] {
    std::array<std::array<std::uint32_t, 256>, 16> tables{};
    for (std::uint32_t value = 0; value < 256; ++value) {
        std::uint32_t crc = value;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? 0xEDB88320 ^ crc >> 1 : crc >> 1;
        tables[0][value] = crc;
    }
    for (std::size_t k = 1; k < 16; ++k)
        for (std::size_t value = 0; value < 256; ++value)
            tables[k][value] = tables[k - 1][value] >> 8 ^ tables[0][tables[k - 1][value] & 0xFF];
    return tables;
}();

constexpr std::uint32_t kAdlerModulus = 65521;
// The most bytes after which the sums still fit in 32 bits.
constexpr std::size_t kAdlerRun = 5552;

#if defined(__SSE2__)
std::uint64_t LaneSum(__m128i lanes)
{
    alignas(16) std::uint32_t values[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(values), lanes);
    return std::uint64_t(values[0]) + values[1] + values[2] + values[3];
}
#endif

} // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> data, std::uint32_t crc)
{
    static_assert(std::endian::native == std::endian::little, "eight bytes are read as one word");
    const auto& t = kCrcTables;
    crc = ~crc;
    const std::uint8_t* byte = data.data();
    std::size_t left = data.size();
    for (; left >= 16; left -= 16, byte += 16) {
        std::uint64_t word, next;
        std::memcpy(&word, byte, sizeof word);
        std::memcpy(&next, byte + 8, sizeof next);
        word ^= crc;
        crc = t[15][word & 0xFF] ^ t[14][word >> 8 & 0xFF] ^ t[13][word >> 16 & 0xFF] ^ t[12][word >> 24 & 0xFF] ^
              t[11][word >> 32 & 0xFF] ^ t[10][word >> 40 & 0xFF] ^ t[9][word >> 48 & 0xFF] ^ t[8][word >> 56] ^
              t[7][next & 0xFF] ^ t[6][next >> 8 & 0xFF] ^ t[5][next >> 16 & 0xFF] ^ t[4][next >> 24 & 0xFF] ^
              t[3][next >> 32 & 0xFF] ^ t[2][next >> 40 & 0xFF] ^ t[1][next >> 48 & 0xFF] ^ t[0][next >> 56];
    }
    for (; left > 0; --left, ++byte)
        crc = t[0][(crc ^ *byte) & 0xFF] ^ crc >> 8;
    return ~crc;
}

std::uint32_t Adler32(std::span<const std::uint8_t> data, std::uint32_t adler)
{
    std::uint64_t a = adler & 0xFFFF, b = adler >> 16;
    const std::uint8_t* byte = data.data();
    for (std::size_t left = data.size(); left > 0;) {
        std::size_t run = std::min(left, kAdlerRun);
        left -= run;
#if defined(__SSE2__)
        // Sixteen bytes at a time: each adds itself to a, and to b once for
        // each byte from it to the sixteenth, on top of the a it met
        // sixteen times.
        const std::size_t blocks = run / 16;
        const __m128i zero = _mm_setzero_si128();
        const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
        const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
        __m128i sums = zero, sumsBefore = zero, weighted = zero;
        for (std::size_t k = 0; k < blocks; ++k, byte += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(byte));
            sumsBefore = _mm_add_epi32(sumsBefore, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), firstWeights));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), lastWeights));
        }
        b += 16 * (blocks * a + LaneSum(sumsBefore)) + LaneSum(weighted);
        a += LaneSum(sums);
        run -= 16 * blocks;
#endif
        for (; run > 0; --run, ++byte) {
            a += *byte;
            b += a;
        }
        a %= kAdlerModulus;
        b %= kAdlerModulus;
    }
    return std::uint32_t(b << 16 | a);
}

std::uint32_t Adler32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondLength)
{
    // The second's a started at 1 rather than the first's, and its b
    // missed the first's a once for each of its bytes.
    const std::uint64_t firstA = first & 0xFFFF, firstB = first >> 16;
    const std::uint64_t secondA = second & 0xFFFF, secondB = second >> 16;
    const std::uint64_t length = secondLength % kAdlerModulus;
    const std::uint64_t a = (firstA + secondA + kAdlerModulus - 1) % kAdlerModulus;
    const std::uint64_t b = (firstB + secondB + length * (firstA + kAdlerModulus - 1)) % kAdlerModulus;
    return std::uint32_t(b << 16 | a);
}

} // namespace fluxel
