#include "checksums.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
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

#if defined(__x86_64__)
#define FLUXEL_CARRYLESS __attribute__((target("pclmul,sse4.1")))

const bool kHasCarryless = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");

// The lane times the constant for its low half and for its high half.
FLUXEL_CARRYLESS inline __m128i Fold(__m128i lane, __m128i constants)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00), _mm_clmulepi64_si128(lane, constants, 0x11));
}

// The CRC register after size bytes, a multiple of 16 and at least 64, by
// carry-less multiplication, five times the tables' speed: four lanes of
// 16 bytes are each moved 64 bytes on (their halves multiplied by powers
// of x modulo the polynomial) and the next bytes added, then the lanes
// are folded into one and that is reduced to 32 bits, Barrett's way.
FLUXEL_CARRYLESS std::uint32_t CarrylessCrc(const std::uint8_t* data, std::size_t size, std::uint32_t crc)
{
    const auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
    const __m128i by64 = _mm_set_epi64x(0x1C6E41596, 0x154442BD4), by16 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
    __m128i lane0 = _mm_xor_si128(load(0), _mm_cvtsi32_si128(int(crc))), lane1 = load(16), lane2 = load(32),
            lane3 = load(48);
    std::size_t at = 64;
    for (; at + 64 <= size; at += 64) {
        lane0 = _mm_xor_si128(Fold(lane0, by64), load(at));
        lane1 = _mm_xor_si128(Fold(lane1, by64), load(at + 16));
        lane2 = _mm_xor_si128(Fold(lane2, by64), load(at + 32));
        lane3 = _mm_xor_si128(Fold(lane3, by64), load(at + 48));
    }
    __m128i folded = _mm_xor_si128(Fold(lane0, by16), lane1);
    folded = _mm_xor_si128(Fold(folded, by16), lane2);
    folded = _mm_xor_si128(Fold(folded, by16), lane3);
    for (; at < size; at += 16)
        folded = _mm_xor_si128(Fold(folded, by16), load(at));
    // 128 bits to 64, then to 32 with 32 zero bits after them.
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    folded = _mm_xor_si128(_mm_clmulepi64_si128(by16, folded, 0x01), _mm_srli_si128(folded, 8));
    folded = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(folded, low32), _mm_set_epi64x(0, 0x163CD6124), 0x00),
                           _mm_srli_si128(folded, 4));
    // The quotient by the polynomial's inverse, then the remainder.
    const __m128i polynomial = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(folded, low32), polynomial, 0x10);
    quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), polynomial, 0x00);
    return std::uint32_t(_mm_extract_epi32(_mm_xor_si128(folded, quotient), 1));
}

#endif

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
#if defined(__x86_64__)
    if (kHasCarryless && left >= 64) {
        const std::size_t folded = left & ~std::size_t(15);
        crc = CarrylessCrc(byte, folded, crc);
        byte += folded;
        left -= folded;
    }
#endif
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
