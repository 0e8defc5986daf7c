#include "generator.h"

#include "helper_thread.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace fluxel {

namespace {

int Middle(int low, int high)
{
    // Halved unsigned, as the sum of two large coordinates may pass INT_MAX.
    return int((unsigned(low) + unsigned(high)) >> 1);
}

// The map and factor as the subdivision's code holds them: copied into
// locals, which the compiler keeps in registers. Read through the object
// instead, every field would be read again after each byte written to the
// map, as a byte store may alias anything.
struct Grid {
    std::uint8_t* cells;
    std::size_t width;
    std::uint32_t factor;
    int ownRow;
    std::uint8_t* ownRowCells;
    int bottom; // the last row

    std::uint8_t* row(int y) const { return cells + std::size_t(y) * width; }
    // Row y as a region reads and writes its bottom row: ownRow in the caller's row.
    std::uint8_t* bottomRow(int y) const { return y == ownRow ? ownRowCells : row(y); }
    int right() const { return int(width) - 1; }
};

// The recursive subdivision, with the map addressed through raw rows and
// the calls for regions that would return at once left out: those are
// three quarters of all calls. The random state goes from call to call as
// a value, so that it stays in a register too.
//
// With Seamless set, the map is the grid of a seamless picture (see
// Tiling). With OwnRow set, the bottom midpoints on row ownRow are read and
// written in a row of the caller's instead of the map's: another thread
// reads that row of the map meanwhile.
template <bool Portrait, bool AlwaysDraws, bool Seamless, bool OwnRow = false>
class Subdivision {
public:
    Subdivision(HeightMap& map, RandomSource& random, std::int32_t factor, int ownRow = -1,
                std::uint8_t* ownRowCells = nullptr)
        : grid_{map.Cells.data(), std::size_t(map.Width), std::uint32_t(factor), ownRow, ownRowCells, map.Height - 1},
          random_(random)
    {
    }

    void visit(int x1, int x2, int y1, int y2)
    {
        const Grid g = grid_;
        std::uint32_t state = random_.GeneratorState;
        visit(g, x1, x2, y1, y2, state);
        random_.GeneratorState = state;
    }

    bool midpoints(int x1, int x2, int y1, int y2, int mx, int my)
    {
        const Grid g = grid_;
        std::uint32_t state = random_.GeneratorState;
        const bool split = midpoints(g, x1, x2, y1, y2, mx, my, state);
        random_.GeneratorState = state;
        return split;
    }

private:
    // Regions up to this span take unrolled code: they are most of the
    // calls, and with their spans known at compile time every split test
    // folds away. Instrumented builds (sanitizers, fuzzing) unroll less:
    // instrumenting the whole unrolled tree takes the compiler many minutes.
    // So do seamless pictures, which take this code only in shapes that
    // cannot go level by level: a second tree of four would double the
    // file's compile time for a few per cent of their generation time.
#ifdef FLUXEL_INSTRUMENTED
    static constexpr int kUnrolledSpan = 2;
#else
    static constexpr int kUnrolledSpan = Seamless ? 2 : 4;
#endif

    // Kept apart from the recursion so that the test for a small region is
    // made inline at the call, not after a call.
    [[gnu::always_inline]] void visit(const Grid& g, int x1, int x2, int y1, int y2, std::uint32_t& state) const
    {
        const int xspan = x2 - x1, yspan = y2 - y1;
        if (xspan <= kUnrolledSpan && yspan <= kUnrolledSpan)
            visitUnrolled(g, x1, y1, xspan * (kUnrolledSpan + 1) + yspan, state,
                          std::make_integer_sequence<int, (kUnrolledSpan + 1) * (kUnrolledSpan + 1)>{});
        else
            state = subdivide(x1, x2, y1, y2, state);
    }

    std::uint32_t subdivide(int x1, int x2, int y1, int y2, std::uint32_t state) const
    {
        const Grid g = grid_;
        const int mx = Middle(x1, x2), my = Middle(y1, y2);
        if (midpoints(g, x1, x2, y1, y2, mx, my, state))
            visitQuarters(g, x1, x2, y1, y2, mx, my, state);
        return state;
    }

    template <int... Shapes>
    [[gnu::always_inline]] void visitUnrolled(const Grid& g, int x1, int y1, int shape, std::uint32_t& state,
                                              std::integer_sequence<int, Shapes...>) const
    {
        // A chain of "or"s stops at the shape that matches, which lets the
        // compiler make it one jump through a table rather than a test of
        // every shape.
        (void)((shape == Shapes &&
                (subdivideUnrolled<Shapes / (kUnrolledSpan + 1), Shapes % (kUnrolledSpan + 1)>(g, x1, y1, state), true)) ||
               ...);
    }

    template <int XSpan, int YSpan>
    [[gnu::always_inline]] void subdivideUnrolled(const Grid& g, int x1, int y1, std::uint32_t& state) const
    {
        // Told so, the compiler knows the parts right of and below the
        // first are off the picture's left and top borders.
        if (x1 < 0 || y1 < 0)
            __builtin_unreachable();
        if constexpr (XSpan > 1 || YSpan > 1) {
            constexpr int left = XSpan / 2, upper = YSpan / 2;
            const int mx = x1 + left, my = y1 + upper;
            if (midpoints(g, x1, x1 + XSpan, y1, y1 + YSpan, mx, my, state)) {
                if constexpr (upper > 0) {
                    subdivideUnrolled<left, upper>(g, x1, y1, state);
                    subdivideUnrolled<XSpan - left, upper>(g, mx, y1, state);
                }
                subdivideUnrolled<left, YSpan - upper>(g, x1, my, state);
                subdivideUnrolled<XSpan - left, YSpan - upper>(g, mx, my, state);
            }
        }
    }

    // With AlwaysDraws, the factor is known to make every midpoint draw, so
    // the test is left out.
    static bool drawsHere(std::uint32_t c) { return AlwaysDraws || Draws(c); }

public:
    // Writes the region's own midpoints and centre; false when it is not
    // split across, and so has no quarters to visit.
    [[gnu::always_inline]] static bool midpoints(const Grid& g, int x1, int x2, int y1, int y2, int mx, int my,
                                                 std::uint32_t& state)
    {
        std::uint8_t* top = g.row(y1);
        std::uint8_t* middle = g.row(my);
        std::uint8_t* bottom = OwnRow ? g.bottomRow(y2) : g.row(y2);
        const std::uint8_t tl = top[x1], tr = top[x2], bl = bottom[x1], br = bottom[x2];
        const std::uint32_t ampY = std::uint32_t(y2 - y1) * g.factor;
        const std::uint32_t ampX = std::uint32_t(x2 - x1) * g.factor;
        const bool splitY = y1 < my;
        const bool splitX = Portrait ? x2 > mx : x1 < mx;

        std::uint8_t left = 0, up = 0, right = 0;
        if (x1 > 0) {
            left = middle[x1];
        } else if (splitY) {
            if (drawsHere(ampY))
                state = NextRandomState(state);
            left = middle[x1] = MidValueFrom<AlwaysDraws>(state, tl, bl, ampY);
            if (Seamless)
                middle[g.right()] = left;
        }
        if (y1 > 0) {
            up = top[mx];
        } else if (splitX) {
            if (drawsHere(ampX))
                state = NextRandomState(state);
            up = top[mx] = MidValueFrom<AlwaysDraws>(state, tl, tr, ampX);
            if (Seamless)
                g.row(g.bottom)[mx] = up;
        }
        // The right and bottom midpoints' states both come straight from
        // the state before them: at high factors the draws are most of the
        // work, and so the second need not wait for the first.
        const std::uint32_t before = state;
        const std::uint32_t afterOne = NextRandomState(before), afterTwo = SecondRandomState(before);
        const bool rightDraws = splitY && drawsHere(ampY);
        if (splitY)
            right = Seamless && x2 == g.right() ? middle[x2]
                                                : (middle[x2] = MidValueFrom<AlwaysDraws>(afterOne, tr, br, ampY));
        const std::uint32_t afterRight = rightDraws ? afterOne : before;
        if (!splitX) {
            state = afterRight;
            return false;
        }
        const std::uint32_t bottomState = rightDraws ? afterTwo : afterOne;
        const std::uint8_t down = Seamless && y2 == g.bottom
                                      ? bottom[mx]
                                      : (bottom[mx] = MidValueFrom<AlwaysDraws>(bottomState, bl, br, ampX));
        state = drawsHere(ampX) ? bottomState : afterRight;
        if (splitY)
            middle[mx] = std::uint8_t((left + up + right + down) >> 2);
        return true;
    }

private:
    [[gnu::always_inline]] void visitQuarters(const Grid& g, int x1, int x2, int y1, int y2, int mx, int my,
                                              std::uint32_t& state) const
    {
        if (y1 < my) {
            visit(g, x1, mx, y1, my, state);
            visit(g, mx, x2, y1, my, state);
        }
        visitLowerQuarters(g, x1, x2, y2, mx, my, state);
    }

    [[gnu::always_inline]] void visitLowerQuarters(const Grid& g, int x1, int x2, int y2, int mx, int my,
                                                   std::uint32_t& state) const
    {
        visit(g, x1, mx, my, y2, state);
        visit(g, mx, x2, my, y2, state);
    }

    Grid grid_;
    RandomSource& random_;
};

// The draws a region makes before its bottom midpoint: the left one (on the
// picture's left border only), the top one (on its top border only) and the
// right one.
std::uint64_t DrawsBeforeBottom(bool atLeft, bool atTop, bool splitX, bool splitY, std::uint32_t ampX,
                                std::uint32_t ampY)
{
    return (atLeft && splitY && Draws(ampY)) + (atTop && splitX && Draws(ampX)) + (splitY && Draws(ampY));
}

// Whether a region is split across: portrait pictures split regions one
// cell wide too, into one of no width and one of one.
bool SplitsAcross(bool portrait, int x1, int x2, int mx)
{
    return portrait ? x2 > mx : x1 < mx;
}

// How many draws the subdivision of a region makes. That depends only on
// its spans, on whether it touches the picture's left or top border, and on
// the factor, so a few hundred remembered answers serve a whole picture.
class DrawCount {
public:
    DrawCount(std::int32_t factor, bool portrait) : factor_(std::uint32_t(factor)), portrait_(portrait) {}

    std::uint64_t of(int x1, int x2, int y1, int y2) { return remembered(x2 - x1, y2 - y1, x1 == 0, y1 == 0); }

private:
    std::uint64_t remembered(int xspan, int yspan, bool atLeft, bool atTop)
    {
        if (xspan <= 1 && yspan <= 1)
            return 0;
        const std::uint64_t key = std::uint64_t(xspan) << 33 | std::uint64_t(yspan) << 2 | atLeft << 1 | atTop;
        if (const auto known = counts_.find(key); known != counts_.end())
            return known->second;
        const std::uint64_t count = compute(xspan, yspan, atLeft, atTop);
        counts_.emplace(key, count);
        return count;
    }

    std::uint64_t compute(int xspan, int yspan, bool atLeft, bool atTop)
    {
        const std::uint32_t ampY = std::uint32_t(yspan) * factor_, ampX = std::uint32_t(xspan) * factor_;
        const int left = xspan / 2, right = xspan - left, upper = yspan / 2, lower = yspan - upper;
        const bool splitY = upper > 0, splitX = SplitsAcross(portrait_, 0, xspan, left);
        std::uint64_t count = DrawsBeforeBottom(atLeft, atTop, splitX, splitY, ampX, ampY);
        if (!splitX)
            return count;
        count += Draws(ampX);
        // A portrait region one cell wide has a right part at its own left.
        const bool rightAtLeft = atLeft && left == 0, lowerAtTop = atTop && !splitY;
        if (splitY)
            count += remembered(left, upper, atLeft, atTop) + remembered(right, upper, rightAtLeft, atTop);
        return count + remembered(left, lower, atLeft, lowerAtTop) + remembered(right, lower, rightAtLeft, lowerAtTop);
    }

    std::uint32_t factor_;
    bool portrait_;
    std::unordered_map<std::uint64_t, std::uint64_t> counts_;
};

// Writes the bottom row of a region, or the top row of one on the
// picture's top border, as its subdivision leaves it, visiting only the
// regions along that row, in their order, and jumping the random state over
// the draws of the others.
class RowWalk {
public:
    RowWalk(HeightMap& map, std::int32_t factor, bool portrait, DrawCount& counts)
        : map_(map), factor_(std::uint32_t(factor)), portrait_(portrait), counts_(counts)
    {
    }

    void walkBottom(int x1, int x2, int y1, int y2, RandomSource random)
    {
        if (x2 - x1 <= 1 && y2 - y1 <= 1)
            return;
        const auto [mx, my, ampX, ampY, splitX, splitY] = splitOf(x1, x2, y1, y2);
        if (!splitX)
            return;
        AdvanceRandom(random, DrawsBeforeBottom(x1 == 0, y1 == 0, splitX, splitY, ampX, ampY));
        std::uint8_t* bottom = map_.Cells.data() + std::size_t(y2) * std::size_t(map_.Width);
        bottom[mx] = MidValue(random, bottom[x1], bottom[x2], ampX);
        if (splitY)
            AdvanceRandom(random, counts_.of(x1, mx, y1, my) + counts_.of(mx, x2, y1, my));
        walkBottom(x1, mx, my, y2, random);
        AdvanceRandom(random, counts_.of(x1, mx, my, y2));
        walkBottom(mx, x2, my, y2, random);
    }

    // The top row written into top rather than the map.
    void walkTop(std::uint8_t* top, int x1, int x2, int y1, int y2, RandomSource random)
    {
        if (x2 - x1 <= 1 && y2 - y1 <= 1)
            return;
        const auto [mx, my, ampX, ampY, splitX, splitY] = splitOf(x1, x2, y1, y2);
        if (!splitX)
            return;
        AdvanceRandom(random, x1 == 0 && splitY && Draws(ampY));
        top[mx] = MidValue(random, top[x1], top[x2], ampX);
        AdvanceRandom(random, (splitY && Draws(ampY)) + Draws(ampX));
        // Not split down, the region's lower quarters lie on the top row.
        const int partsBottom = splitY ? my : y2;
        walkTop(top, x1, mx, y1, partsBottom, random);
        AdvanceRandom(random, counts_.of(x1, mx, y1, partsBottom));
        walkTop(top, mx, x2, y1, partsBottom, random);
    }

private:
    // Where a region splits, and its edges' amplitudes.
    struct Split {
        int Mx, My;
        std::uint32_t AmpX, AmpY;
        bool AcrossX, AcrossY;
    };

    Split splitOf(int x1, int x2, int y1, int y2) const
    {
        const int mx = Middle(x1, x2), my = Middle(y1, y2);
        return {mx, my, std::uint32_t(x2 - x1) * factor_, std::uint32_t(y2 - y1) * factor_,
                SplitsAcross(portrait_, x1, x2, mx), y1 < my};
    }

    HeightMap& map_;
    std::uint32_t factor_;
    bool portrait_;
    DrawCount& counts_;
};

// A region with the random state its subdivision starts from.
struct StartedRegion {
    int X1, X2, Y1, Y2;
    RandomSource Random;
};

// Writes the own midpoints of the region and of its parts down to `levels`
// levels below it, in the subdivision's order, and lists the parts at that
// level with the states they start from; random goes on past all of their
// draws. Every region above that level must be split both ways.
template <bool Portrait, bool AlwaysDraws, bool Seamless>
void ListRegionsBelow(HeightMap& map, std::int32_t factor, DrawCount& counts, int x1, int x2, int y1, int y2,
                      int levels, RandomSource& random, std::vector<StartedRegion>& regions)
{
    if (levels == 0) {
        regions.push_back({x1, x2, y1, y2, random});
        AdvanceRandom(random, counts.of(x1, x2, y1, y2));
        return;
    }
    const int mx = Middle(x1, x2), my = Middle(y1, y2);
    Subdivision<Portrait, AlwaysDraws, Seamless>(map, random, factor).midpoints(x1, x2, y1, y2, mx, my);
    const auto below = [&](int left, int right, int top, int bottom) {
        ListRegionsBelow<Portrait, AlwaysDraws, Seamless>(map, factor, counts, left, right, top, bottom, levels - 1, random,
                                                regions);
    };
    below(x1, mx, y1, my);
    below(mx, x2, y1, my);
    below(x1, mx, my, y2);
    below(mx, x2, my, y2);
}

// Large pictures, in bands of the regions some levels down, which the two
// threads share out: each takes the next band not yet taken, so the thread
// on the faster core takes more. First the own midpoints of the regions
// above, then each row between two bands, written ahead by walks along it.
// Each band's regions are visited left to right, each from the random state
// the draws before it leave; a band reads its top row as the band above
// leaves it. A band works on a copy of its bottom row as it was before the
// walks: in a portrait picture, a region one cell wide writes its bottom
// midpoint over a corner already on the row, so the band must see the row's
// cells change as they would have. In a seamless picture the last band's
// bottom row stands for the top row, which the first band writes meanwhile:
// the last band works on a copy of it walked ahead.
template <bool Portrait, bool AlwaysDraws, bool Seamless>
void SubdivideInBands(HeightMap& map, RandomSource& random, std::int32_t factor, int levels)
{
    DrawCount counts(factor, Portrait);
    std::vector<StartedRegion> regions;
    ListRegionsBelow<Portrait, AlwaysDraws, Seamless>(map, factor, counts, 0, map.Width - 1, 0, map.Height - 1, levels,
                                                      random, regions);
    std::stable_sort(regions.begin(), regions.end(),
                     [](const StartedRegion& a, const StartedRegion& b) { return a.Y1 < b.Y1; });
    const std::size_t perBand = std::size_t(1) << levels;
    const int bands = int(regions.size() / perBand);
    const auto band = [&](int b) { return std::span(regions).subspan(std::size_t(b) * perBand, perBand); };

    std::vector<std::vector<std::uint8_t>> ownRows;
    for (int b = 0; b + 1 < bands; ++b) {
        const std::uint8_t* row = map.row(band(b).front().Y2);
        ownRows.emplace_back(row, row + map.Width);
    }
    if (Seamless)
        ownRows.emplace_back(map.row(0), map.row(0) + map.Width);
    const int ownRowCount = int(ownRows.size());
    // Each walk writes its own row and reads nothing else, so the two
    // threads share them out too, each with its own remembered counts.
    DrawCount helperCounts(factor, Portrait);
    RowWalk callerWalk(map, factor, Portrait, counts), helperWalk(map, factor, Portrait, helperCounts);
    const auto walkBand = [&](RowWalk& walk, int b) {
        if (b + 1 < bands) {
            for (const StartedRegion& region : band(b))
                walk.walkBottom(region.X1, region.X2, region.Y1, region.Y2, region.Random);
        } else {
            for (const StartedRegion& region : band(0))
                walk.walkTop(ownRows.back().data(), region.X1, region.X2, region.Y1, region.Y2, region.Random);
        }
    };
    ShareOut(
        ownRowCount, [&](int b) { walkBand(helperWalk, b); }, [&](int b) { walkBand(callerWalk, b); });

    const auto visitBand = [&](int b) {
        const bool ownBottom = b < ownRowCount;
        for (const StartedRegion& region : band(b)) {
            // Drawn from a copy on this thread's own stack: a state beside
            // the other thread's would share a cache line that both write.
            RandomSource regionRandom = region.Random;
            Subdivision<Portrait, AlwaysDraws, Seamless, true>(map, regionRandom, factor, ownBottom ? region.Y2 : -1,
                                                               ownBottom ? ownRows[std::size_t(b)].data() : nullptr)
                .visit(region.X1, region.X2, region.Y1, region.Y2);
        }
    };
    ShareOut(bands, visitBand, visitBand);
}

#ifdef __x86_64__
const bool kHasAvx512 = __builtin_cpu_supports("avx512f");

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

// The bottom midpoints of regions two cells wide and one high, starting at
// starts[k] with the states of regions[k], sixteen at a time: states and
// edge ends gathered, the values written back one by one (their cells lie
// apart). Returns how many it wrote; the rest are left to the caller.
template <bool AlwaysDraws>
FLUXEL_AVX512 std::size_t BottomsSixteenAtATime(const int* regions, const int* starts, std::size_t count,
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

// The regions of a portrait picture's lowest level two cells high, from
// region 1 on, sixteen at a time, as LowestSplitRegions does them one by
// one: all that a region reads is gathered before any of the sixteen
// writes, as none reads what another of them writes; a region's left
// midpoint is the right one of the region before. Stops short of the row's
// last region, so that no four bytes read pass the row. Returns the first
// region not done.
template <bool AlwaysDraws>
FLUXEL_AVX512 std::size_t PortraitSplitRegionsSixteenAtATime(const int* bounds, std::size_t regions,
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
#endif

// For each region of a row, the jumps from the state its own midpoints leave
// to where its top-right, bottom-left and bottom-right quarters start.
struct QuarterJumps {
    std::vector<std::uint32_t> Multipliers[3], Increments[3];
};

#ifdef __x86_64__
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

// A row of regions split both ways, not on the picture's top border, from
// region 1 on, sixteen at a time, as Subdivision::midpoints does them one by
// one, with the start states of their quarters: all that a region reads is
// gathered before any of the sixteen writes, as none reads what another of
// them writes; its left midpoint is the right one of the region before.
// Bytes are gathered as the fourth of four, so that none read passes the
// row (those before it lie in the row above). Stops short of the row's last
// region; returns the first region not done.
template <bool Portrait, bool AlwaysDraws>
FLUXEL_AVX512 std::size_t SplitRegionsSixteenAtATime(const int* bounds, std::size_t regions, std::size_t keptMask,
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
            const int mid = Middle(bounds[i + j], bounds[i + j + 1]);
            middle[bounds[i + j + 1]] = rights[j];
            bottom[mid] = downs[j];
            middle[mid] = centres[j];
        }
    }
    return i;
}
#pragma GCC diagnostic pop
#endif

// The subdivision level by level, a row of regions at a time: the regions
// of a row, left to right, then the two rows of their quarters, each with
// its own quarters below it, before the next row. Every region starts from
// the random state the plain recursion reaches it with, jumped to from its
// parent's, so the map is the recursion's though the order differs: in a
// landscape picture every cell is written once and read only after that.
// Taken where every level down to `regularLevels` splits all its regions
// both ways and the level below that draws nothing beneath it.
//
// In a portrait picture a region one cell wide writes its bottom midpoint
// over its bottom-left corner. The recursion visits the region left of and
// below that corner before the overwriting one when their columns part
// higher up the tree than their rows do; that region then reads the corner
// as it was, kept from before its row above was visited.
template <bool Portrait, bool AlwaysDraws, bool Seamless>
class RowByRow {
public:
    RowByRow(HeightMap& map, std::int32_t factor, int regularLevels)
        : grid_{map.Cells.data(), std::size_t(map.Width), std::uint32_t(factor), -1, nullptr, map.Height - 1},
          counts_(factor, Portrait), levels_(std::size_t(regularLevels) + 1), height_(map.Height)
    {
        levels_[0].Bounds = {0, map.Width - 1};
        for (std::size_t k = 1; k < levels_.size(); ++k) {
            const std::vector<int>& above = levels_[k - 1].Bounds;
            std::vector<int>& bounds = levels_[k].Bounds;
            for (std::size_t i = 0; i + 1 < above.size(); ++i)
                bounds.insert(bounds.end(), {above[i], Middle(above[i], above[i + 1])});
            bounds.push_back(above.back());
        }
        Level& lowest = levels_.back();
        for (std::size_t i = 1; i + 1 < lowest.Bounds.size(); ++i)
            if (lowest.Bounds[i + 1] - lowest.Bounds[i] == 2) {
                lowest.WideRegions.push_back(int(i));
                lowest.WideStarts.push_back(lowest.Bounds[i]);
            }
        for (Level& level : levels_) {
            const std::size_t regions = level.Bounds.size() - 1;
            level.UpperStates.resize(regions);
            level.LowerStates.resize(regions);
            if (Portrait)
                for (std::vector<std::uint8_t>& kept : level.KeptBottom)
                    kept.resize(regions + 1);
        }
    }

    void visit(RandomSource& random)
    {
        levels_[0].UpperStates[0] = random.GeneratorState;
        visitRow(0, 0, 0, height_ - 1);
        AdvanceRandom(random, counts_.of(0, int(grid_.width) - 1, 0, height_ - 1));
    }

    // A row of regions `bandLevel` levels down, which one thread visits with
    // all that lies below it while the other thread visits other bands.
    struct Band {
        std::size_t Depth; // its level
        int Row, Y1, Y2;
        std::vector<std::uint32_t> States;
        // Its bottom row as the band starts from it: for every band but the
        // last, as the levels above left it, where the band below also finds
        // the corners it keeps; for a seamless picture's last band, the top
        // row walked ahead, which stands for it. Empty for a plain picture's
        // last band, which works on the map's row.
        std::vector<std::uint8_t> BottomStart;
    };

    // Visits the levels above `bandLevel` in the order visit() does, but
    // lists the bands instead of visiting them; random goes on past the
    // whole picture's draws. Each band's bottom row is walked ahead as its
    // visit will leave it when it is reached, so that the regions visited
    // after it here, and the band below, read that row as in the recursion.
    std::vector<Band> visitAbove(RandomSource& random, int bandLevel)
    {
        bandLevel_ = bandLevel;
        visit(random);
        bandLevel_ = -1;
        grid_.ownRow = -1;
        grid_.ownRowCells = nullptr;
        return std::move(bands_);
    }

    // Visits a band listed by visitAbove, above it the band before (nullptr
    // for the first), writing its bottom row into ownBottom, which holds the
    // band's BottomStart.
    void visitBand(const Band& band, const Band* above, std::uint8_t* ownBottom)
    {
        Level& level = levels_[band.Depth];
        (band.Row & 1 ? level.LowerStates : level.UpperStates) = band.States;
        if (Portrait && above)
            keepCornersAbove(band, above->BottomStart);
        grid_.ownRow = ownBottom ? band.Y2 : -1;
        grid_.ownRowCells = ownBottom;
        visitRow(band.Depth, band.Row, band.Y1, band.Y2);
    }

private:
    // For each region of a row, the jumps from the state its own midpoints
    // leave, where its top-left quarter starts, to where its top-right,
    // bottom-left and bottom-right ones start, as a multiplier and an
    // increment each. They depend on the row only through its span and
    // whether it is the top one.
    struct RowKind {
        int Span;
        bool AtTop;
        QuarterJumps Jumps;
    };

    struct Level {
        std::vector<int> Bounds;
        // The start states of the regions of the row being visited: upper
        // quarters' rows and lower quarters' rows alternate.
        std::vector<std::uint32_t> UpperStates, LowerStates;
        // Portrait: each row's bottom corners as they were before it was visited.
        std::vector<std::uint8_t> KeptBottom[2];
        std::vector<RowKind> Kinds;
        // The lowest level's regions two cells wide, but for the first: a
        // list, as their pattern along the row defeats branch prediction.
        std::vector<int> WideRegions, WideStarts;
    };

    const QuarterJumps& JumpsFor(Level& level, int y1, int y2)
    {
        const int span = y2 - y1;
        for (const RowKind& kind : level.Kinds)
            if (kind.Span == span && kind.AtTop == (y1 == 0))
                return kind.Jumps;
        RowKind& kind = level.Kinds.emplace_back(RowKind{span, y1 == 0, {}});
        const int my = Middle(y1, y2);
        for (std::size_t i = 0; i + 1 < level.Bounds.size(); ++i) {
            const int x1 = level.Bounds[i], x2 = level.Bounds[i + 1], mx = Middle(x1, x2);
            const std::uint64_t topLeft = counts_.of(x1, mx, y1, my), topRight = counts_.of(mx, x2, y1, my);
            const std::uint64_t bottomLeft = counts_.of(x1, mx, my, y2);
            const RandomJump jumps[3] = {JumpOver(topLeft), JumpOver(topLeft + topRight),
                                         JumpOver(topLeft + topRight + bottomLeft)};
            for (int q = 0; q < 3; ++q) {
                kind.Jumps.Multipliers[q].push_back(jumps[q].Multiplier);
                kind.Jumps.Increments[q].push_back(jumps[q].Increment);
            }
        }
        return kind.Jumps;
    }

    // The regions right of those that read a kept corner in a row are the
    // multiples of this (row > 0): those whose column parts from the one
    // left of it higher up the tree than the row from the row above.
    static std::size_t keptCornerStep(int row) { return std::size_t(2) << __builtin_ctz(unsigned(row)); }

    // As in the recursion, regions no more than one cell a side are left
    // alone: a portrait one would split across.
    template <typename Midpoints>
    static void visitLowestRegion(std::size_t i, const std::vector<int>& bounds, int y1, int y2,
                                  const std::uint32_t* states, Midpoints& midpoints)
    {
        std::uint32_t state = states[i];
        if (bounds[i + 1] - bounds[i] > 1 || y2 - y1 > 1)
            midpoints(i, state);
    }

    bool drawsAt(int span) const { return AlwaysDraws || Draws(std::uint32_t(span) * grid_.factor); }

    // A row of the lowest level one cell high, but for its first region:
    // the regions two cells wide write their bottom midpoint, the others
    // nothing.
    void lowestBottoms(const std::vector<int>& wideRegions, const std::vector<int>& wideStarts, std::uint8_t* bottom,
                       const std::uint32_t* states) const
    {
        const std::uint32_t amplitude = 2 * grid_.factor;
        const bool draws = drawsAt(2);
        std::size_t k = 0;
#ifdef __x86_64__
        if (kHasAvx512)
            k = BottomsSixteenAtATime<AlwaysDraws>(wideRegions.data(), wideStarts.data(), wideRegions.size(), bottom,
                                                   states, amplitude);
#endif
        for (; k < wideRegions.size(); ++k) {
            const int x1 = wideStarts[k];
            const std::uint32_t state = draws ? NextRandomState(states[wideRegions[k]]) : states[wideRegions[k]];
            bottom[x1 + 1] = MidValueFrom<AlwaysDraws>(state, bottom[x1], bottom[x1 + 2], amplitude);
        }
    }

    // A row of the lowest level two cells high, from its second region to
    // before end: the right midpoint of each, then in those two wide the
    // bottom one and the centre; in a portrait picture those one wide have
    // them too, at their left column.
    void lowestSplitRegions(const std::vector<int>& bounds, std::size_t regions, std::size_t end, std::size_t keptMask,
                            const std::uint8_t* top,
                            std::uint8_t* middle, std::uint8_t* bottom, const std::uint8_t* kept,
                            const std::uint32_t* states) const
    {
        const std::uint32_t ampY = 2 * grid_.factor, ampWide = 2 * grid_.factor, ampNarrow = grid_.factor;
        const bool drawsY = drawsAt(2), drawsWide = drawsAt(2), drawsNarrow = drawsAt(1);
        std::size_t i = 1;
#ifdef __x86_64__
        if (Portrait && kHasAvx512)
            i = PortraitSplitRegionsSixteenAtATime<AlwaysDraws>(bounds.data(), regions, keptMask, top, middle, bottom,
                                                                kept, states, grid_.factor);
#endif
        for (; i < end; ++i) {
            const int x1 = bounds[i], x2 = bounds[i + 1];
            const std::uint8_t topRight =
                Portrait && i + 1 < regions && ((i + 1) & keptMask) == 0 ? kept[i + 1] : top[x2];
            const std::uint32_t rightState = drawsY ? NextRandomState(states[i]) : states[i];
            const std::uint8_t right = MidValueFrom<AlwaysDraws>(rightState, topRight, bottom[x2], ampY);
            const std::uint8_t left = middle[x1];
            middle[x2] = right;
            if (x2 - x1 == 2) {
                const std::uint32_t bottomState = drawsWide ? NextRandomState(rightState) : rightState;
                const std::uint8_t down = MidValueFrom<AlwaysDraws>(bottomState, bottom[x1], bottom[x2], ampWide);
                bottom[x1 + 1] = down;
                middle[x1 + 1] = std::uint8_t((left + top[x1 + 1] + right + down) >> 2);
            } else if (Portrait) {
                const std::uint32_t bottomState = drawsNarrow ? NextRandomState(rightState) : rightState;
                const std::uint8_t down = MidValueFrom<AlwaysDraws>(bottomState, bottom[x1], bottom[x2], ampNarrow);
                bottom[x1] = down;
                middle[x1] = std::uint8_t((left + top[x1] + right + down) >> 2);
            }
        }
    }

    // The corners a band's first rows at each level keep from the band above
    // (see KeptBottom), from that band's bottom row as it was before.
    void keepCornersAbove(const Band& band, const std::vector<std::uint8_t>& rowBefore)
    {
        for (std::size_t k = band.Depth; k < levels_.size(); ++k) {
            const int row = band.Row << (k - band.Depth);
            const std::vector<int>& bounds = levels_[k].Bounds;
            std::uint8_t* keep = levels_[k].KeptBottom[(row & 1) ^ 1].data();
            for (std::size_t i = keptCornerStep(row); i + 1 < bounds.size(); i += keptCornerStep(row))
                keep[i] = rowBefore[std::size_t(bounds[i])];
        }
    }

    // Lists the band and walks its bottom row ahead; the first band of a
    // seamless picture walks its top row into a copy, which stands for the
    // map's bottom row from then on here and in the last band.
    void listBand(std::size_t k, int row, int y1, int y2, const std::uint32_t* states)
    {
        const std::vector<int>& bounds = levels_[k].Bounds;
        Band& band = bands_.emplace_back(Band{k, row, y1, y2, {states, states + bounds.size() - 1}, {}});
        if (Seamless && y1 == 0) {
            seamRow_.assign(grid_.row(0), grid_.row(0) + grid_.width);
            walkTop(band, seamRow_.data());
            grid_.ownRow = grid_.bottom;
            grid_.ownRowCells = seamRow_.data();
        }
        if (y2 < grid_.bottom) {
            std::uint8_t* bottom = grid_.row(y2);
            band.BottomStart.assign(bottom, bottom + grid_.width);
            walkBottom(band, bottom);
        } else if (Seamless) {
            band.BottomStart = seamRow_;
        }
    }

    // The states a region's top midpoint (on the picture's top border) is
    // drawn from and its own midpoints leave; its bottom midpoint, drawn
    // last, is drawn from the latter.
    struct RegionStates {
        std::uint32_t Top, After;
    };

    RegionStates statesOf(std::uint32_t start, int x1, int x2, int y1, int y2) const
    {
        const std::uint32_t ampX = std::uint32_t(x2 - x1) * grid_.factor, ampY = std::uint32_t(y2 - y1) * grid_.factor;
        const bool drawsX = SplitsAcross(Portrait, x1, x2, Middle(x1, x2)) && Draws(ampX);
        const bool drawsY = y1 < Middle(y1, y2) && Draws(ampY);
        const std::uint32_t top = JumpOver((x1 == 0 && drawsY) + (y1 == 0 && drawsX)).From(start);
        return {top, JumpOver(drawsY + drawsX).From(top)};
    }

    // Writes a band's bottom row as its visit will leave it: level by level,
    // only the regions of the band's last row at each, in their order. Those
    // are all the regions that write on that row, and each reads there only
    // cells written before it in the recursion too.
    void walkBottom(const Band& band, std::uint8_t* bottom)
    {
        std::vector<std::uint32_t> states = band.States, below;
        const int y2 = band.Y2;
        int y1 = band.Y1;
        for (std::size_t k = band.Depth;; ++k) {
            const std::vector<int>& bounds = levels_[k].Bounds;
            const bool lowest = k + 1 == levels_.size();
            const QuarterJumps* jumps = lowest ? nullptr : &JumpsFor(levels_[k], y1, y2);
            below.resize(2 * states.size());
            for (std::size_t i = 0; i < states.size(); ++i) {
                const int x1 = bounds[i], x2 = bounds[i + 1], mx = Middle(x1, x2);
                if (x2 - x1 <= 1 && y2 - y1 <= 1)
                    continue;
                const std::uint32_t after = statesOf(states[i], x1, x2, y1, y2).After;
                if (SplitsAcross(Portrait, x1, x2, mx))
                    bottom[mx] = MidValueFrom(after, bottom[x1], bottom[x2], std::uint32_t(x2 - x1) * grid_.factor);
                if (jumps) {
                    below[2 * i] = jumps->Multipliers[1][i] * after + jumps->Increments[1][i];
                    below[2 * i + 1] = jumps->Multipliers[2][i] * after + jumps->Increments[2][i];
                }
            }
            if (lowest)
                return;
            states.swap(below);
            y1 = Middle(y1, y2);
        }
    }

    // Writes the first band's top row into top as its visit will leave it,
    // as walkBottom does its bottom row.
    void walkTop(const Band& band, std::uint8_t* top)
    {
        std::vector<std::uint32_t> states = band.States, below;
        int y2 = band.Y2;
        for (std::size_t k = band.Depth;; ++k) {
            const std::vector<int>& bounds = levels_[k].Bounds;
            const bool lowest = k + 1 == levels_.size();
            const QuarterJumps* jumps = lowest ? nullptr : &JumpsFor(levels_[k], 0, y2);
            below.resize(2 * states.size());
            for (std::size_t i = 0; i < states.size(); ++i) {
                const int x1 = bounds[i], x2 = bounds[i + 1], mx = Middle(x1, x2);
                if (x2 - x1 <= 1 && y2 <= 1)
                    continue;
                const RegionStates drawn = statesOf(states[i], x1, x2, 0, y2);
                if (SplitsAcross(Portrait, x1, x2, mx))
                    top[mx] = MidValueFrom(drawn.Top, top[x1], top[x2], std::uint32_t(x2 - x1) * grid_.factor);
                if (jumps) {
                    below[2 * i] = drawn.After;
                    below[2 * i + 1] = jumps->Multipliers[0][i] * drawn.After + jumps->Increments[0][i];
                }
            }
            if (lowest)
                return;
            states.swap(below);
            y2 = Middle(0, y2);
        }
    }

    void visitRow(std::size_t k, int row, int y1, int y2)
    {
        Level& level = levels_[k];
        const std::uint32_t* states = row & 1 ? level.LowerStates.data() : level.UpperStates.data();
        if (int(k) == bandLevel_) {
            listBand(k, row, y1, y2, states);
            return;
        }
        const std::vector<int>& bounds = level.Bounds;
        const std::size_t regions = bounds.size() - 1;
        const int my = Middle(y1, y2);
        const Grid g = grid_;
        std::uint8_t* top = g.row(y1);
        const std::uint8_t* kept = nullptr;
        const std::size_t keptMask = row > 0 ? keptCornerStep(row) - 1 : ~std::size_t(0);
        if (Portrait) {
            const std::uint8_t* bottom = g.bottomRow(y2);
            std::uint8_t* keep = level.KeptBottom[row & 1].data();
            for (std::size_t i = keptCornerStep(row + 1); i < regions; i += keptCornerStep(row + 1))
                keep[i] = bottom[bounds[i]];
            kept = level.KeptBottom[(row & 1) ^ 1].data();
        }
        const auto midpoints = [&](std::size_t i, std::uint32_t& state) {
            const int x1 = bounds[i], x2 = bounds[i + 1];
            if (Portrait && i + 1 < regions && ((i + 1) & keptMask) == 0) {
                const std::uint8_t now = top[x2];
                top[x2] = kept[i + 1];
                Subdivision<Portrait, AlwaysDraws, Seamless, true>::midpoints(g, x1, x2, y1, y2, Middle(x1, x2), my, state);
                top[x2] = now;
            } else {
                Subdivision<Portrait, AlwaysDraws, Seamless, true>::midpoints(g, x1, x2, y1, y2, Middle(x1, x2), my, state);
            }
        };
        // The picture's left and top border take the general code, and in a
        // seamless picture its right and bottom border too; the rest the
        // lowest level's own, or sixteen regions at a time.
        const bool borderRow = y1 == 0 || (Seamless && y2 == g.bottom);
        if (k + 1 == levels_.size()) {
            if (borderRow) {
                for (std::size_t i = 0; i < regions; ++i)
                    visitLowestRegion(i, bounds, y1, y2, states, midpoints);
                return;
            }
            visitLowestRegion(0, bounds, y1, y2, states, midpoints);
            if (y2 - y1 == 1) {
                lowestBottoms(level.WideRegions, level.WideStarts, g.bottomRow(y2), states);
            } else {
                const bool lastOnRightBorder = Seamless && regions > 1;
                lowestSplitRegions(bounds, regions, lastOnRightBorder ? regions - 1 : regions, keptMask, top, g.row(my),
                                   g.bottomRow(y2), kept, states);
                if (lastOnRightBorder)
                    visitLowestRegion(regions - 1, bounds, y1, y2, states, midpoints);
            }
            return;
        }
        const QuarterJumps& jumps = JumpsFor(level, y1, y2);
        Level& below = levels_[k + 1];
        const auto visit = [&](std::size_t i) {
            std::uint32_t state = states[i];
            midpoints(i, state);
            below.UpperStates[2 * i] = state;
            below.UpperStates[2 * i + 1] = jumps.Multipliers[0][i] * state + jumps.Increments[0][i];
            below.LowerStates[2 * i] = jumps.Multipliers[1][i] * state + jumps.Increments[1][i];
            below.LowerStates[2 * i + 1] = jumps.Multipliers[2][i] * state + jumps.Increments[2][i];
        };
        std::size_t i = 0;
#ifdef __x86_64__
        if (!borderRow && kHasAvx512) {
            visit(0);
            i = SplitRegionsSixteenAtATime<Portrait, AlwaysDraws>(bounds.data(), regions, keptMask, top, g.row(my),
                                                                  g.bottomRow(y2), kept, states, grid_.factor, y2 - y1,
                                                                  jumps, below.UpperStates.data(),
                                                                  below.LowerStates.data());
        }
#endif
        for (; i < regions; ++i)
            visit(i);
        visitRow(k + 1, 2 * row, y1, my);
        visitRow(k + 1, 2 * row + 1, my, y2);
    }

    Grid grid_;
    DrawCount counts_;
    std::vector<Level> levels_;
    int height_;
    // While visitAbove runs: the level of the bands, the bands listed and a
    // seamless picture's top row walked ahead.
    int bandLevel_ = -1;
    std::vector<Band> bands_;
    std::vector<std::uint8_t> seamRow_;
};

// The levels RowByRow takes a picture in: those from the top where every
// region is split both ways (both spans at least 2), then one whose regions
// are at most 2 cells a side and so split into nothing that draws; -1 when
// the picture's shape has no such levels.
int RowByRowLevels(int width, int height)
{
    int shortestX = width - 1, longestX = width - 1, shortestY = height - 1, longestY = height - 1, levels = 0;
    for (; shortestX >= 2 && shortestY >= 2; ++levels) {
        shortestX /= 2;
        shortestY /= 2;
        longestX -= longestX / 2;
        longestY -= longestY / 2;
    }
    return longestX <= 2 && longestY <= 2 ? levels : -1;
}

// How many levels down the bands start: eight bands in a landscape picture
// whose regions above are all split both ways, else the two halves. In a
// landscape picture every cell is written once, so the regions above may
// all be done first. In a portrait one, a region one cell wide writes its
// bottom midpoint over a corner, which regions of the band below, visited
// before it in the subdivision's order, must see as it was.
int BandLevels(int width, int height, bool portrait)
{
    constexpr int kLevels = 3;
    return !portrait && std::min(width, height) - 1 >= (4 << kLevels) ? kLevels : 1;
}

// Level by level on both threads: the rows of regions some levels down
// are bands, which the threads share out, each taking the next band not yet
// taken, so that the thread on the faster core takes more. First, here, the
// levels above the bands in the subdivision's order, each band's bottom row
// walked ahead as it is reached (see RowByRow::visitAbove). Then each band
// with all below it: a band reads its top row as the walk left it and
// writes its bottom row into a copy of its own, as the band below reads the
// map's row meanwhile.
template <bool Portrait, bool AlwaysDraws, bool Seamless>
void RowByRowInBands(HeightMap& map, RandomSource& random, std::int32_t factor, int levels)
{
    // Sixteen bands let the faster core take its share within a sixteenth.
    constexpr int kBandLevels = 4;
    using Rows = RowByRow<Portrait, AlwaysDraws, Seamless>;
    Rows caller(map, factor, levels), helper(map, factor, levels);
    const std::vector<typename Rows::Band> bands = caller.visitAbove(random, std::min(levels, kBandLevels));
    // The bytes before each copied row's first cell: the code doing sixteen
    // regions at a time reads three bytes before a cell, which in the map
    // lie in the row above.
    constexpr std::size_t kLead = 3;
    const auto visitBand = [&](Rows& rows, int b) {
        const auto& band = bands[std::size_t(b)];
        std::vector<std::uint8_t> ownBottom;
        if (!band.BottomStart.empty()) {
            ownBottom.assign(kLead, 0);
            ownBottom.insert(ownBottom.end(), band.BottomStart.begin(), band.BottomStart.end());
        }
        rows.visitBand(band, b > 0 ? &bands[std::size_t(b) - 1] : nullptr,
                       ownBottom.empty() ? nullptr : ownBottom.data() + kLead);
    };
    ShareOut(
        int(bands.size()), [&](int b) { visitBand(helper, b); }, [&](int b) { visitBand(caller, b); });
}

// Below this many pixels handing part of the picture to another thread
// saves nothing (at 600x588 it halves the time at high factors)...
constexpr long long kBothThreadsFromPixels = 1 << 16;
// ...and below this many it does not pay for starting that thread: a
// one-off small picture, as from the command line, is made on one.
constexpr long long kHelperStartFromPixels = 1 << 20;

// The whole picture's subdivision, on one thread or on both.
template <bool AlwaysDraws, bool Seamless>
void Fill(HeightMap& map, RandomSource& random, std::int32_t factor, bool portrait, bool onBothThreads)
{
    const int right = map.Width - 1, bottom = map.Height - 1;
    // Level by level where the shape allows it, else by the recursion.
    const int levels = RowByRowLevels(map.Width, map.Height);
    const bool inBands = levels >= 1 && onBothThreads;
    if (inBands && portrait) {
        RowByRowInBands<true, AlwaysDraws, Seamless>(map, random, factor, levels);
    } else if (inBands) {
        RowByRowInBands<false, AlwaysDraws, Seamless>(map, random, factor, levels);
    } else if (levels >= 0 && portrait) {
        RowByRow<true, AlwaysDraws, Seamless>(map, factor, levels).visit(random);
    } else if (levels >= 0) {
        RowByRow<false, AlwaysDraws, Seamless>(map, factor, levels).visit(random);
    } else if (onBothThreads && portrait) {
        SubdivideInBands<true, AlwaysDraws, Seamless>(map, random, factor, BandLevels(map.Width, map.Height, true));
    } else if (onBothThreads) {
        SubdivideInBands<false, AlwaysDraws, Seamless>(map, random, factor, BandLevels(map.Width, map.Height, false));
    } else if (portrait) {
        Subdivision<true, AlwaysDraws, Seamless>(map, random, factor).visit(0, right, 0, bottom);
    } else {
        Subdivision<false, AlwaysDraws, Seamless>(map, random, factor).visit(0, right, 0, bottom);
    }
}

std::uint8_t CornerValue(RandomSource& random)
{
    return std::uint8_t(RandomBelow(random, 255) + 1);
}

// The corners and the subdivision, on the map or on a seamless picture's grid.
template <bool Seamless>
void FillGrid(HeightMap& map, RandomSource& random, std::int32_t factor, bool portrait)
{
    const int right = map.Width - 1, bottom = map.Height - 1;
    map.at(0, 0) = CornerValue(random);
    map.at(right, 0) = CornerValue(random);
    map.at(0, bottom) = CornerValue(random);
    map.at(right, bottom) = CornerValue(random);
    if (Seamless)
        map.at(right, 0) = map.at(0, bottom) = map.at(right, bottom) = map.at(0, 0);

    // Drawing from a local copy lets the compiler keep the state in a register.
    RandomSource local = random;
    const long long pixels = (long long)(map.Width) * map.Height;
    const bool onBothThreads = bottom >= 2 && right >= 2 && pixels >= kBothThreadsFromPixels &&
                               (pixels >= kHelperStartFromPixels ? HelperThread::shared() : HelperThread::running());
    // From factor 4 on, every midpoint draws: its edge spans one cell or
    // more. Unless the amplitudes wrap past 32 bits, where some may not.
    const std::uint64_t longestSide = std::uint64_t(std::max(map.Width, map.Height));
    if (factor >= 4 && longestSide * std::uint64_t(factor) < (std::uint64_t(1) << 32))
        Fill<true, Seamless>(map, local, factor, portrait, onBothThreads);
    else
        Fill<false, Seamless>(map, local, factor, portrait, onBothThreads);
    random = local;
}

} // namespace

// Follows the halving of 0..cells as the subdivision does it (the middle
// rounded down) into the half of odd length, which holds the cells drawn
// last (of two even halves the left and right in turn, left first), down to
// at most 4 cells; the cut is after the middle cell of what is left.
int SeamlessCut(int cells)
{
    int first = 0, last = cells;
    bool left = true;
    while (last - first > 4) {
        const int middle = Middle(first, last);
        const bool leftOdd = (middle - first) % 2 == 1, rightOdd = (last - middle) % 2 == 1;
        if (leftOdd != rightOdd ? leftOdd : left)
            last = middle;
        else
            first = middle;
        left = !left;
    }
    return (Middle(first, last) + 1) % cells;
}

void GenerateMap(HeightMap& map, RandomSource& random, std::int32_t factor, bool portrait, Tiling tiling)
{
    if (tiling == Tiling::Plain) {
        FillGrid<false>(map, random, factor, portrait);
        return;
    }
    HeightMap grid(map.Width + 1, map.Height + 1);
    FillGrid<true>(grid, random, factor, portrait);
    const int cutX = SeamlessCut(map.Width), cutY = SeamlessCut(map.Height);
    for (int y = 0; y < map.Height; ++y) {
        const std::uint8_t* from = grid.row((y + cutY) % map.Height);
        std::uint8_t* to = &map.at(0, y);
        std::copy(from + cutX, from + map.Width, to);
        std::copy_n(from, cutX, to + (map.Width - cutX));
    }
}

} // namespace fluxel
