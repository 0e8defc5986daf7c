#include "row_kernels.h"

#include "generator.h"

#ifdef __x86_64__
#include <immintrin.h>

namespace fluxel {

const bool kHasAvx512 = __builtin_cpu_supports("avx512f");

namespace {


// GCC 12's own intrinsics header warns of its undefined vectors.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define FLUXEL_AVX512 __attribute__((target("avx512f")))

FLUXEL_AVX512 inline __m512i NextRandomStates(__m512i states)
{
    return _mm512_add_epi32(_mm512_mullo_epi32(states, _mm512_set1_epi32(int(kRandomMultiplier))),
                            _mm512_set1_epi32(1));
}

// MidValueFrom in sixteen lanes, each with its amplitude; draws says which
// lanes draw.
FLUXEL_AVX512 inline __m512i MidValues(__m512i state, __m512i a, __m512i b, __m512i amplitude, __mmask16 draws)
{
    const __m512i half = _mm512_srli_epi32(amplitude, 1), quarter = _mm512_srli_epi32(amplitude, 2);
    __m512i value = _mm512_srli_epi32(_mm512_add_epi32(a, b), 1);
    // The high halves of half × state: even lanes shifted down, odd ones
    // already in place.
    const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(state, half), 32);
    const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(state, 32), _mm512_srli_epi64(half, 32));
    const __m512i drawn = _mm512_mask_blend_epi32(0xAAAA, even, odd);
    const __m512i clamped = _mm512_sub_epi32(_mm512_max_epu32(_mm512_add_epi32(value, drawn), quarter), quarter);
    value = _mm512_and_si512(_mm512_mask_mov_epi32(value, draws, clamped), _mm512_set1_epi32(255));
    return _mm512_mask_mov_epi32(value, _mm512_cmpeq_epi32_mask(value, _mm512_setzero_si512()), _mm512_set1_epi32(1));
}

FLUXEL_AVX512 inline __m512i ByteOf(__m512i words, int byte)
{
    return _mm512_and_si512(_mm512_srlv_epi32(words, _mm512_set1_epi32(8 * byte)), _mm512_set1_epi32(255));
}

template <bool AlwaysDraws>
FLUXEL_AVX512 std::size_t Bottoms(const int* regions, const int* starts, std::size_t count,
                                                std::uint8_t* bottom, const std::uint32_t* states,
                                                std::uint32_t amplitude)
{
    const bool draws = AlwaysDraws || Draws(amplitude);
    const __m512i amplitudes = _mm512_set1_epi32(int(amplitude)), one = _mm512_set1_epi32(1);
    alignas(16) std::uint8_t values[16];
    std::size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m512i start = _mm512_loadu_si512(starts + k);
        // The four bytes from the cell before the start: the left end is
        // the second, the right end the fourth, and none lies past the row.
        const __m512i ends = _mm512_i32gather_epi32(_mm512_sub_epi32(start, one), bottom, 1);
        __m512i state = _mm512_setzero_si512();
        if (draws)
            state = NextRandomStates(_mm512_i32gather_epi32(_mm512_loadu_si512(regions + k), states, 4));
        const __m512i value = MidValues(state, ByteOf(ends, 1), ByteOf(ends, 3), amplitudes, draws ? 0xFFFF : 0);
        _mm_store_si128(reinterpret_cast<__m128i*>(values), _mm512_cvtepi32_epi8(value));
        for (std::size_t j = 0; j < 16; ++j)
            bottom[starts[k + j] + 1] = values[j];
    }
    return k;
}

template <bool AlwaysDraws>
FLUXEL_AVX512 std::size_t PortraitSplitRegions(const int* bounds, std::size_t regions,
                                                             std::size_t keptMask, const std::uint8_t* top,
                                                             std::uint8_t* middle, std::uint8_t* bottom,
                                                             const std::uint8_t* kept, const std::uint32_t* states,
                                                             std::uint32_t factor)
{
    const __m512i one = _mm512_set1_epi32(1), two = _mm512_set1_epi32(2);
    const __m512i ampY = _mm512_set1_epi32(int(2 * factor)), ampNarrow = _mm512_set1_epi32(int(factor));
    const __mmask16 drawsY = AlwaysDraws || Draws(2 * factor) ? 0xFFFF : 0;
    const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    alignas(16) std::uint8_t rights[16], downs[16], centres[16];
    __m512i previousRight = _mm512_set1_epi32(middle[bounds[1]]);
    std::size_t i = 1;
    for (; i + 16 < regions; i += 16) {
        const __m512i x1 = _mm512_loadu_si512(bounds + i), x2 = _mm512_loadu_si512(bounds + i + 1);
        const __mmask16 wide = _mm512_cmpeq_epi32_mask(_mm512_sub_epi32(x2, x1), two);
        // Four bytes from the cell before x1, on the top and bottom rows:
        // x1 is the second, x1 + 1 the third, x2 the third or fourth.
        const __m512i before = _mm512_sub_epi32(x1, one);
        const __m512i topWords = _mm512_i32gather_epi32(before, top, 1);
        const __m512i bottomWords = _mm512_i32gather_epi32(before, bottom, 1);
        const __m512i keptCorners = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + i + 1)));
        const __mmask16 readsKept = _mm512_testn_epi32_mask(
            _mm512_add_epi32(lanes, _mm512_set1_epi32(int(i + 1))), _mm512_set1_epi32(int(keptMask)));
        const __m512i topRight = _mm512_mask_mov_epi32(
            _mm512_mask_mov_epi32(ByteOf(topWords, 2), wide, ByteOf(topWords, 3)), readsKept, keptCorners);
        const __m512i up = _mm512_mask_mov_epi32(ByteOf(topWords, 1), wide, ByteOf(topWords, 2));
        const __m512i bottomLeft = ByteOf(bottomWords, 1);
        const __m512i bottomRight = _mm512_mask_mov_epi32(ByteOf(bottomWords, 2), wide, ByteOf(bottomWords, 3));

        __m512i state = _mm512_loadu_si512(states + i);
        state = _mm512_mask_mov_epi32(state, drawsY, NextRandomStates(state));
        const __m512i right = MidValues(state, topRight, bottomRight, ampY, drawsY);
        const __m512i ampX = _mm512_mask_mov_epi32(ampNarrow, wide, ampY);
        const __mmask16 drawsX = AlwaysDraws ? 0xFFFF : _mm512_cmpgt_epu32_mask(_mm512_srli_epi32(ampX, 1), one);
        state = _mm512_mask_mov_epi32(state, drawsX, NextRandomStates(state));
        const __m512i down = MidValues(state, bottomLeft, bottomRight, ampX, drawsX);
        const __m512i left = _mm512_alignr_epi32(right, previousRight, 15);
        previousRight = right;
        const __m512i centre = _mm512_srli_epi32(
            _mm512_add_epi32(_mm512_add_epi32(left, up), _mm512_add_epi32(right, down)), 2);
        _mm_store_si128(reinterpret_cast<__m128i*>(rights), _mm512_cvtepi32_epi8(right));
        _mm_store_si128(reinterpret_cast<__m128i*>(downs), _mm512_cvtepi32_epi8(down));
        _mm_store_si128(reinterpret_cast<__m128i*>(centres), _mm512_cvtepi32_epi8(centre));
        for (std::size_t j = 0; j < 16; ++j) {
            const int from = bounds[i + j], mid = from + (bounds[i + j + 1] - from == 2);
            middle[bounds[i + j + 1]] = rights[j];
            bottom[mid] = downs[j];
            middle[mid] = centres[j];
        }
    }
    return i;
}
FLUXEL_AVX512 inline __m512i LastOfFourBytes(const std::uint8_t* row, __m512i x)
{
    return _mm512_srli_epi32(_mm512_i32gather_epi32(_mm512_sub_epi32(x, _mm512_set1_epi32(3)), row, 1), 24);
}

FLUXEL_AVX512 inline __m512i QuarterStates(const QuarterJumps& jumps, int quarter, std::size_t i, __m512i state)
{
    const __m512i multipliers = _mm512_loadu_si512(jumps.Multipliers[quarter].data() + i);
    const __m512i increments = _mm512_loadu_si512(jumps.Increments[quarter].data() + i);
    return _mm512_add_epi32(_mm512_mullo_epi32(state, multipliers), increments);
}

FLUXEL_AVX512 inline void StoreInterleaved(std::uint32_t* to, __m512i even, __m512i odd)
{
    const __m512i firstHalf = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    _mm512_storeu_si512(to, _mm512_permutex2var_epi32(even, firstHalf, odd));
    _mm512_storeu_si512(to + 16, _mm512_permutex2var_epi32(even, _mm512_add_epi32(firstHalf, _mm512_set1_epi32(8)), odd));
}

template <bool Portrait, bool AlwaysDraws>
FLUXEL_AVX512 std::size_t SplitRegions(const int* bounds, std::size_t regions, std::size_t keptMask,
                                                     const std::uint8_t* top, std::uint8_t* middle,
                                                     std::uint8_t* bottom, const std::uint8_t* kept,
                                                     const std::uint32_t* states, std::uint32_t factor, int spanY,
                                                     const QuarterJumps& jumps, std::uint32_t* upperStates,
                                                     std::uint32_t* lowerStates)
{
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i ampY = _mm512_set1_epi32(int(std::uint32_t(spanY) * factor));
    const __mmask16 drawsY = AlwaysDraws || Draws(std::uint32_t(spanY) * factor) ? 0xFFFF : 0;
    const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    alignas(16) std::uint8_t rights[16], downs[16], centres[16];
    __m512i previousRight = _mm512_set1_epi32(middle[bounds[1]]);
    std::size_t i = 1;
    for (; i + 16 < regions; i += 16) {
        const __m512i x1 = _mm512_loadu_si512(bounds + i), x2 = _mm512_loadu_si512(bounds + i + 1);
        const __m512i mx = _mm512_srli_epi32(_mm512_add_epi32(x1, x2), 1);
        __m512i topRight = LastOfFourBytes(top, x2);
        if (Portrait) {
            const __m512i keptCorners =
                _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + i + 1)));
            const __mmask16 readsKept = _mm512_testn_epi32_mask(_mm512_add_epi32(lanes, _mm512_set1_epi32(int(i + 1))),
                                                                _mm512_set1_epi32(int(keptMask)));
            topRight = _mm512_mask_mov_epi32(topRight, readsKept, keptCorners);
        }
        const __m512i up = LastOfFourBytes(top, mx), bottomLeft = LastOfFourBytes(bottom, x1), bottomRight = LastOfFourBytes(bottom, x2);

        __m512i state = _mm512_loadu_si512(states + i);
        state = _mm512_mask_mov_epi32(state, drawsY, NextRandomStates(state));
        const __m512i right = MidValues(state, topRight, bottomRight, ampY, drawsY);
        const __m512i ampX = _mm512_mullo_epi32(_mm512_sub_epi32(x2, x1), _mm512_set1_epi32(int(factor)));
        const __mmask16 drawsX = AlwaysDraws ? 0xFFFF : _mm512_cmpgt_epu32_mask(_mm512_srli_epi32(ampX, 1), one);
        const __m512i bottomState = NextRandomStates(state);
        const __m512i down = MidValues(bottomState, bottomLeft, bottomRight, ampX, drawsX);
        state = _mm512_mask_mov_epi32(state, drawsX, bottomState);
        const __m512i left = _mm512_alignr_epi32(right, previousRight, 15);
        previousRight = right;
        const __m512i centre =
            _mm512_srli_epi32(_mm512_add_epi32(_mm512_add_epi32(left, up), _mm512_add_epi32(right, down)), 2);

        StoreInterleaved(upperStates + 2 * i, state, QuarterStates(jumps, 0, i, state));
        StoreInterleaved(lowerStates + 2 * i, QuarterStates(jumps, 1, i, state), QuarterStates(jumps, 2, i, state));
        _mm_store_si128(reinterpret_cast<__m128i*>(rights), _mm512_cvtepi32_epi8(right));
        _mm_store_si128(reinterpret_cast<__m128i*>(downs), _mm512_cvtepi32_epi8(down));
        _mm_store_si128(reinterpret_cast<__m128i*>(centres), _mm512_cvtepi32_epi8(centre));
        for (std::size_t j = 0; j < 16; ++j) {
            const int mid = int((unsigned(bounds[i + j]) + unsigned(bounds[i + j + 1])) >> 1);
            middle[bounds[i + j + 1]] = rights[j];
            bottom[mid] = downs[j];
            middle[mid] = centres[j];
        }
    }
    return i;
}
#pragma GCC diagnostic pop

} // namespace

std::size_t BottomsSixteenAtATime(bool alwaysDraws, const int* regions, const int* starts, std::size_t count,
                                  std::uint8_t* bottom, const std::uint32_t* states, std::uint32_t amplitude)
{
    return alwaysDraws ? Bottoms<true>(regions, starts, count, bottom, states, amplitude)
                       : Bottoms<false>(regions, starts, count, bottom, states, amplitude);
}

std::size_t PortraitSplitRegionsSixteenAtATime(bool alwaysDraws, const int* bounds, std::size_t regions,
                                               std::size_t keptMask, const std::uint8_t* top, std::uint8_t* middle,
                                               std::uint8_t* bottom, const std::uint8_t* kept,
                                               const std::uint32_t* states, std::uint32_t factor)
{
    return alwaysDraws ? PortraitSplitRegions<true>(bounds, regions, keptMask, top, middle, bottom, kept, states, factor)
                       : PortraitSplitRegions<false>(bounds, regions, keptMask, top, middle, bottom, kept, states, factor);
}

std::size_t SplitRegionsSixteenAtATime(bool portrait, bool alwaysDraws, const int* bounds, std::size_t regions,
                                       std::size_t keptMask, const std::uint8_t* top, std::uint8_t* middle,
                                       std::uint8_t* bottom, const std::uint8_t* kept, const std::uint32_t* states,
                                       std::uint32_t factor, int spanY, const QuarterJumps& jumps,
                                       std::uint32_t* upperStates, std::uint32_t* lowerStates)
{
    const auto split = [&]<bool Portrait, bool AlwaysDraws>() {
        return SplitRegions<Portrait, AlwaysDraws>(bounds, regions, keptMask, top, middle, bottom, kept, states, factor,
                                                   spanY, jumps, upperStates, lowerStates);
    };
    if (portrait)
        return alwaysDraws ? split.template operator()<true, true>() : split.template operator()<true, false>();
    return alwaysDraws ? split.template operator()<false, true>() : split.template operator()<false, false>();
}

} // namespace fluxel
#endif
