// The row kernels, compiled once for each instruction set that Highway
// targets and chosen at run time for the processor at hand.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "colour_rows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "colour_rows.h"

#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace fluxel::HWY_NAMESPACE {

namespace {

// Table look-ups a pixel at a time, compiled for each target. Where a
// vector target has no byte permutes, Highway's table look-ups are gathers
// of the packed words, and those colour rows a fifth slower than this with
// AVX2, SSE4 and SSSE3 (600x588 pixels held in the caches; as fast at 4K,
// where memory bounds both).
void ColourThreeBytePixels(const std::uint8_t* values, int width, const PackedPixels& packed, std::uint8_t* pixels)
{
    if (width == 0)
        return;
    // Four pixels at a time are twelve bytes: one 8-byte and one 4-byte store.
    int x = 0;
    for (; x + 4 < width; x += 4, pixels += 12) {
        std::uint32_t four;
        std::memcpy(&four, values + x, 4);
        const std::uint64_t first = packed[four & 255], second = packed[four >> 8 & 255];
        const std::uint64_t third = packed[four >> 16 & 255], fourth = packed[four >> 24];
        const std::uint64_t low = first | second << 24 | third << 48;
        const auto high = std::uint32_t(third >> 16 | fourth << 8);
        std::memcpy(pixels, &low, 8);
        std::memcpy(pixels + 8, &high, 4);
    }
    // The rest one 4-byte store a pixel, the next pixel overwriting the
    // spare byte; the last pixel must not spill past the row.
    const int last = width - 1;
    for (; x < last; ++x, pixels += 3)
        std::memcpy(pixels, &packed[values[x]], 4);
    std::memcpy(pixels, &packed[values[last]], 3);
}

void ColourFourBytePixels(const std::uint8_t* values, int width, const PackedPixels& packed, std::uint8_t* pixels)
{
    int x = 0;
    // Eight values in one load and two pixels in each store: half the
    // memory operations of a pixel at a time, and twice as fast. The words
    // are paired in memory order, which needs a little-endian processor.
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 8 <= width; x += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, values + x, 8);
            for (int pair = 0; pair < 4; ++pair, eight >>= 16) {
                const std::uint64_t two = packed[eight & 255] | std::uint64_t{packed[eight >> 8 & 255]} << 32;
                std::memcpy(pixels + 4 * std::size_t(x) + 8 * std::size_t(pair), &two, 8);
            }
        }
    }
    for (; x < width; ++x)
        std::memcpy(pixels + 4 * std::size_t(x), &packed[values[x]], 4);
}

// Two pixels in each 8-byte load and store, as in ColourFourBytePixels:
// the values are their fourth and eighth bytes. Eight pixels are read
// before they are written: the compiler may not move a read past a write
// into the same row, and a read after each write costs a fifth more.
// Highway's gathers, which take the values out of the pixels with a shift,
// lose to a table loop once a rotation's tick finds the image gone from the
// caches (1.26 times its time with AVX2, 1.06 with SSE4 at 1920x1080, when
// it stored a pixel at a time; this is twice as fast as that).
void RecolourFourBytePixels(std::uint8_t* pixels, int width, const PackedPixels& packed)
{
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const auto recoloured = [&](std::uint64_t two) {
            return packed[two >> 24 & 255] | std::uint64_t{packed[two >> 56]} << 32;
        };
        for (; x + 8 <= width; x += 8, pixels += 32) {
            std::uint64_t pairs[4];
            for (int pair = 0; pair < 4; ++pair)
                std::memcpy(&pairs[pair], pixels + 8 * pair, 8);
            for (int pair = 0; pair < 4; ++pair) {
                const std::uint64_t two = recoloured(pairs[pair]);
                std::memcpy(pixels + 8 * pair, &two, 8);
            }
        }
    }
    for (; x < width; ++x, pixels += 4)
        std::memcpy(pixels, &packed[pixels[3]], 4);
}

#if HWY_TARGET == HWY_AVX3_DL
// AVX-512 with byte permutes looks up 64 pixels' channels in a few
// instructions: 128-entry byte tables (which Highway's lanes do not offer).
// 64 pixels of N bytes fill N vectors. Byte j of vector k is channel p % N
// of pixel p / N, for p = 64k + j. A two-table permute picks from a pair of
// channels, index i from the first and 64 + i from the second.
template <int N>
struct Interleaving {
    alignas(64) std::uint8_t Index[N][64];
    std::uint64_t FromSecondPair[N]; // the bytes of channels 2 and 3
};

template <int N>
constexpr Interleaving<N> MakeInterleaving()
{
    Interleaving<N> interleaving{};
    for (int k = 0; k < N; ++k) {
        for (int j = 0; j < 64; ++j) {
            const int p = 64 * k + j, pixel = p / N, channel = p % N;
            interleaving.Index[k][j] = std::uint8_t(pixel + 64 * (channel % 2));
            if (channel >= 2)
                interleaving.FromSecondPair[k] |= std::uint64_t{1} << j;
        }
    }
    return interleaving;
}

inline __mmask64 FirstBits(int count)
{
    return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

template <int N>
void ColourPixelsAvx512(const std::uint8_t* values, int width, const ChannelTables& channels,
                                      std::uint8_t* pixels)
{
    static constexpr Interleaving<N> interleaving = MakeInterleaving<N>();
    __m512i table[N][4];
    for (int c = 0; c < N; ++c)
        for (int quarter = 0; quarter < 4; ++quarter)
            table[c][quarter] = _mm512_load_si512(channels[std::size_t(c)].data() + 64 * quarter);
    for (int x = 0; x < width; x += 64, pixels += 64 * N) {
        const int count = std::min(64, width - x);
        const __m512i value = _mm512_maskz_loadu_epi8(FirstBits(count), values + x);
        // Each permute looks up a value's low seven bits in half a table;
        // bit 7 picks the half.
        const __mmask64 upperHalf = _mm512_movepi8_mask(value);
        __m512i channel[4];
        for (int c = 0; c < N; ++c)
            channel[c] = _mm512_mask_blend_epi8(upperHalf, _mm512_permutex2var_epi8(table[c][0], value, table[c][1]),
                                                _mm512_permutex2var_epi8(table[c][2], value, table[c][3]));
        if constexpr (N == 3)
            channel[3] = channel[2];
        for (int k = 0; k < N; ++k) {
            const __m512i index = _mm512_load_si512(interleaving.Index[k]);
            const __m512i out = _mm512_mask_blend_epi8(interleaving.FromSecondPair[k],
                                                       _mm512_permutex2var_epi8(channel[0], index, channel[1]),
                                                       _mm512_permutex2var_epi8(channel[2], index, channel[3]));
            const int left = count * N - 64 * k;
            if (left >= 64)
                _mm512_storeu_si512(pixels + 64 * k, out);
            else if (left > 0)
                _mm512_mask_storeu_epi8(pixels + 64 * k, FirstBits(left), out);
        }
    }
}

// Four-byte pixels interleave more cheaply: byte unpacks pair channels 0
// with 1 and 2 with 3 into words, word unpacks pair those into pixels. The
// unpacks work within each 128-bit lane, so the values are first put in the
// order that makes the pixels come out in order: value position
// 16 lane + 4 q + j holds pixel 16 q + 4 lane + j.
constexpr std::array<std::uint8_t, 64> MakeUnpackOrder()
{
    std::array<std::uint8_t, 64> order{};
    for (int lane = 0; lane < 4; ++lane)
        for (int q = 0; q < 4; ++q)
            for (int j = 0; j < 4; ++j)
                order[std::size_t(16 * lane + 4 * q + j)] = std::uint8_t(16 * q + 4 * lane + j);
    return order;
}

// The channel tables in registers; a channel that is the same for every
// value (the padding byte of a 24-bit pixel, an opaque alpha) needs no
// look-up.
struct FourByteTables {
    __m512i Table[4][4];
    bool Same[4];
};

inline FourByteTables LoadFourByteTables(const ChannelTables& channels)
{
    FourByteTables tables;
    for (int c = 0; c < 4; ++c) {
        for (int quarter = 0; quarter < 4; ++quarter)
            tables.Table[c][quarter] = _mm512_load_si512(channels[std::size_t(c)].data() + 64 * quarter);
        const __m512i first = _mm512_set1_epi8(char(channels[std::size_t(c)][0]));
        tables.Same[c] = (_mm512_cmpneq_epi8_mask(tables.Table[c][0], first) |
                          _mm512_cmpneq_epi8_mask(tables.Table[c][1], first) |
                          _mm512_cmpneq_epi8_mask(tables.Table[c][2], first) |
                          _mm512_cmpneq_epi8_mask(tables.Table[c][3], first)) == 0;
    }
    return tables;
}

// Looks up 64 values, given in unpack order, and writes the first count of
// their pixels.
inline void StoreFourBytePixels(const FourByteTables& tables, __m512i value, int count,
                                              std::uint8_t* pixels)
{
    const __mmask64 upperHalf = _mm512_movepi8_mask(value);
    __m512i channel[4];
    for (int c = 0; c < 4; ++c) {
        const auto& table = tables.Table[c];
        channel[c] = tables.Same[c] ? table[0]
                                    : _mm512_mask_blend_epi8(upperHalf, _mm512_permutex2var_epi8(table[0], value, table[1]),
                                                             _mm512_permutex2var_epi8(table[2], value, table[3]));
    }
    const __m512i low01 = _mm512_unpacklo_epi8(channel[0], channel[1]);
    const __m512i high01 = _mm512_unpackhi_epi8(channel[0], channel[1]);
    const __m512i low23 = _mm512_unpacklo_epi8(channel[2], channel[3]);
    const __m512i high23 = _mm512_unpackhi_epi8(channel[2], channel[3]);
    const __m512i out[4] = {_mm512_unpacklo_epi16(low01, low23), _mm512_unpackhi_epi16(low01, low23),
                            _mm512_unpacklo_epi16(high01, high23), _mm512_unpackhi_epi16(high01, high23)};
    for (int k = 0; k < 4; ++k) {
        const int left = count * 4 - 64 * k;
        if (left >= 64)
            _mm512_storeu_si512(pixels + 64 * k, out[k]);
        else if (left > 0)
            _mm512_mask_storeu_epi8(pixels + 64 * k, FirstBits(left), out[k]);
    }
}

void ColourFourBytePixelsAvx512(const std::uint8_t* values, int width, const ChannelTables& channels,
                                              std::uint8_t* pixels)
{
    alignas(64) static constexpr std::array<std::uint8_t, 64> unpackOrder = MakeUnpackOrder();
    const __m512i order = _mm512_load_si512(unpackOrder.data());
    const FourByteTables tables = LoadFourByteTables(channels);
    for (int x = 0; x < width; x += 64, pixels += 256) {
        const int count = std::min(64, width - x);
        // (The zero-masking form: GCC 12 warns about the plain one's undefined source.)
        const __m512i value =
            _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, _mm512_maskz_loadu_epi8(FirstBits(count), values + x));
        StoreFourBytePixels(tables, value, count, pixels);
    }
}

// Where each pixel's fourth byte is its value, in unpack order: a two-table
// permute takes the fourth bytes of 32 pixels from a pair of vectors, the
// first pair for pixels 0 to 31, the second for 32 to 63.
struct ValueGathering {
    alignas(64) std::uint8_t Index[64];
    std::uint64_t FromSecondPair;
};

constexpr ValueGathering MakeValueGathering()
{
    const std::array<std::uint8_t, 64> order = MakeUnpackOrder();
    ValueGathering gathering{};
    for (std::size_t position = 0; position < 64; ++position) {
        const int pixel = order[position];
        gathering.Index[position] = std::uint8_t(4 * (pixel % 32) + 3);
        if (pixel >= 32)
            gathering.FromSecondPair |= std::uint64_t{1} << position;
    }
    return gathering;
}

void RecolourFourBytePixelsAvx512(std::uint8_t* pixels, int width, const ChannelTables& channels)
{
    static constexpr ValueGathering gathering = MakeValueGathering();
    const __m512i index = _mm512_load_si512(gathering.Index);
    const FourByteTables tables = LoadFourByteTables(channels);
    for (int x = 0; x < width; x += 64, pixels += 256) {
        const int count = std::min(64, width - x);
        __m512i in[4];
        for (int k = 0; k < 4; ++k)
            in[k] = _mm512_maskz_loadu_epi8(FirstBits(std::max(0, count * 4 - 64 * k)), pixels + 64 * k);
        const __m512i value = _mm512_mask_blend_epi8(gathering.FromSecondPair,
                                                     _mm512_permutex2var_epi8(in[0], index, in[1]),
                                                     _mm512_permutex2var_epi8(in[2], index, in[3]));
        StoreFourBytePixels(tables, value, count, pixels);
    }
}
#endif

} // namespace

void ColourRow(const std::uint8_t* values, int width, const PackedPixels& packed, const ChannelTables& channels,
               int bytesPerPixel, std::uint8_t* pixels)
{
#if HWY_TARGET == HWY_AVX3_DL
    if (bytesPerPixel == 4)
        ColourFourBytePixelsAvx512(values, width, channels, pixels);
    else
        ColourPixelsAvx512<3>(values, width, channels, pixels);
#else
    (void)channels;
    if (bytesPerPixel == 4)
        ColourFourBytePixels(values, width, packed, pixels);
    else
        ColourThreeBytePixels(values, width, packed, pixels);
#endif
}

void RecolourRow(std::uint8_t* pixels, int width, const PackedPixels& packed, const ChannelTables& channels)
{
#if HWY_TARGET == HWY_AVX3_DL
    (void)packed;
    RecolourFourBytePixelsAvx512(pixels, width, channels);
#else
    (void)channels;
    RecolourFourBytePixels(pixels, width, packed);
#endif
}

} // namespace fluxel::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fluxel {

HWY_EXPORT(ColourRow);
HWY_EXPORT(RecolourRow);

RowColourer::RowColourer(const PackedPixels& packed, int bytesPerPixel)
    : packed_(packed), bytesPerPixel_(bytesPerPixel)
{
    for (std::size_t v = 0; v < 256; ++v) {
        // The three-byte kernel merges neighbouring words: their fourth bytes must be clear.
        if (bytesPerPixel == 3)
            packed_[v] &= 0xFFFFFFu;
        for (std::size_t c = 0; c < 4; ++c)
            channels_[c][v] = std::uint8_t(packed[v] >> (8 * c));
    }
}

void RowColourer::colour(const std::uint8_t* values, int width, std::uint8_t* pixels) const
{
    HWY_DYNAMIC_DISPATCH(ColourRow)(values, width, packed_, channels_, bytesPerPixel_, pixels);
}

void RowColourer::recolour(std::uint8_t* pixels, int width) const
{
    HWY_DYNAMIC_DISPATCH(RecolourRow)(pixels, width, packed_, channels_);
}

} // namespace fluxel
#endif
