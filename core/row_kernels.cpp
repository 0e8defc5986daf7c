// Compiled once for each of Highway's targets (foreach_target.h includes
// this file again for each); the exported functions pick the best one the
// processor has when first called.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "row_kernels.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "generator.h"
#include "random.h"
#include "row_kernels.h"

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace fluxel {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<std::uint32_t>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

// The most lanes of any vector of this target.
constexpr std::size_t kMaxLanes = HWY_MAX_BYTES / sizeof(std::uint32_t);

V NextRandomStates(D d, V states)
{
    return hn::Add(hn::Mul(states, hn::Set(d, kRandomMultiplier)), hn::Set(d, 1u));
}

// The high halves of the 64-bit products a × b.
V HighHalves(D d, V a, V b)
{
#if HWY_TARGET == HWY_SCALAR
    // One lane, which the wide vector cannot be cast to.
    return hn::Set(d, std::uint32_t((std::uint64_t{hn::GetLane(a)} * hn::GetLane(b)) >> 32));
#else
    const hn::RepartitionToWide<D> wide;
    const auto even = hn::MulEven(a, b);
    const auto odd = hn::MulEven(hn::BitCast(d, hn::ShiftRight<32>(hn::BitCast(wide, a))),
                                 hn::BitCast(d, hn::ShiftRight<32>(hn::BitCast(wide, b))));
    return hn::OddEven(hn::BitCast(d, odd), hn::BitCast(d, hn::ShiftRight<32>(even)));
#endif
}

// MidValueFrom in lanes, each with its amplitude; draws says which lanes draw.
V MidValues(D d, V state, V a, V b, V amplitude, M draws)
{
    const V half = hn::ShiftRight<1>(amplitude), quarter = hn::ShiftRight<2>(amplitude);
    const V mean = hn::ShiftRight<1>(hn::Add(a, b));
    const V clamped = hn::Sub(hn::Max(hn::Add(mean, HighHalves(d, state, half)), quarter), quarter);
    const V value = hn::And(hn::IfThenElse(draws, clamped, mean), hn::Set(d, 255u));
    return hn::IfThenElse(hn::Eq(value, hn::Zero(d)), hn::Set(d, 1u), value);
}

// Where a midpoint's amplitude makes it draw: when amplitude / 2 >= 2.
template <bool AlwaysDraws>
M DrawsAt(D d, V amplitude)
{
    if (AlwaysDraws)
        return hn::FirstN(d, hn::Lanes(d));
    return hn::Gt(hn::ShiftRight<1>(amplitude), hn::Set(d, 1u));
}

// The four bytes ending at each column's cell, read as one word.
V WordsEndingAt(D d, const std::uint8_t* row, V columns)
{
    const hn::RebindToSigned<D> offsets;
    return hn::GatherOffset(d, reinterpret_cast<const std::uint32_t*>(row - 3), hn::BitCast(offsets, columns));
}

V CellsAt(D d, const std::uint8_t* row, V columns)
{
    return hn::ShiftRight<24>(WordsEndingAt(d, row, columns));
}

V Load(D d, const int* from)
{
    return hn::BitCast(d, hn::LoadU(hn::RebindToSigned<D>(), from));
}

// Which of a portrait row's regions, one a lane, read their top-right
// corners from the corners kept from before (see RegionRow::Kept).
M ReadKeptCorners(D d, const RegionRow& row, V regions)
{
    const V next = hn::Add(regions, hn::Set(d, 1u));
    return hn::And(hn::Eq(hn::And(next, hn::Set(d, std::uint32_t(row.KeptMask))), hn::Zero(d)),
                   hn::Lt(next, hn::Set(d, std::uint32_t(row.Regions))));
}

// The top-right corners of a portrait row's regions first + lane, read
// from the corners kept from before where the region reads those.
V TopRights(D d, const RegionRow& row, std::size_t first, const std::uint8_t* kept, V fromTop)
{
    const V keptCorners = hn::PromoteTo(d, hn::LoadU(hn::Rebind<std::uint8_t, D>(), kept));
    return hn::IfThenElse(ReadKeptCorners(d, row, hn::Iota(d, std::uint32_t(first))), keptCorners, fromTop);
}

// What a run of lanes reads besides the rows, and the states it writes for
// the level below, from lane 0 on: the row's own arrays from a region on,
// or copies of a row's last regions padded to a whole vector. Arrays a
// kernel does not use are null.
struct LaneArrays {
    const int* Bounds; // one more than the lanes
    const std::uint32_t* States;
    const std::uint8_t* Kept; // from the corner of the lane's next region
    std::uint32_t* UpperStates = nullptr; // two for each lane
    std::uint32_t* LowerStates = nullptr;

    LaneArrays from(std::size_t region) const
    {
        const auto on = [&](auto* array, std::size_t each = 1) { return array ? array + each * region : array; };
        return {on(Bounds), on(States), on(Kept), on(UpperStates, 2), on(LowerStates, 2)};
    }
};

// Copies of a row's last regions, fewer than a vector's lanes, each array
// padded by repeating its last entry, so that a whole vector reads only
// cells those regions read.
class PaddedTail {
public:
    PaddedTail(const LaneArrays& from, std::size_t count) : from_(from), count_(count)
    {
        padded_ = {Fill(bounds_, from.Bounds, count + 1), Fill(states_, from.States, count),
                   Fill(kept_, from.Kept, count), from.UpperStates ? upper_ : nullptr,
                   from.LowerStates ? lower_ : nullptr};
    }

    const LaneArrays& arrays() const { return padded_; }

    // The states written for the level below, into the row's arrays.
    void copyOut() const
    {
        if (from_.UpperStates) {
            std::copy_n(upper_, 2 * count_, from_.UpperStates);
            std::copy_n(lower_, 2 * count_, from_.LowerStates);
        }
    }

private:
    template <typename T, std::size_t Size>
    static const T* Fill(T (&to)[Size], const T* from, std::size_t count)
    {
        if (!from)
            return nullptr;
        std::copy_n(from, count, to);
        std::fill(to + count, to + Size, from[count - 1]);
        return to;
    }

    LaneArrays from_, padded_{};
    std::size_t count_;
    int bounds_[kMaxLanes + 1];
    std::uint32_t states_[kMaxLanes];
    std::uint8_t kept_[kMaxLanes];
    std::uint32_t upper_[2 * kMaxLanes], lower_[2 * kMaxLanes];
};

// Runs lanesAt(region, lanes, arrays) for regions first .. end - 1 of a
// row, a whole vector of them at a time, the last few from a padded tail.
template <typename LanesAt>
void InVectors(D d, std::size_t first, std::size_t end, const LaneArrays& row, LanesAt&& lanesAt)
{
    const std::size_t n = hn::Lanes(d);
    std::size_t i = first;
    for (; i + n <= end; i += n)
        lanesAt(i, n, row.from(i));
    if (i == end)
        return;
    const PaddedTail tail(row.from(i), end - i);
    lanesAt(i, end - i, tail.arrays());
    tail.copyOut();
}

// The lanes' values one lane on, before in lane 0: each lane's region's
// from the region before.
V FromRegionBefore(D d, V values, std::uint32_t before)
{
    const V one = hn::Set(d, 1u);
    const auto laneBefore = hn::IndicesFromVec(d, hn::Sub(hn::Max(hn::Iota(d, 0), one), one));
    return hn::IfThenElse(hn::FirstN(d, 1), hn::Set(d, before), hn::TableLookupLanes(values, laneBefore));
}

template <bool Portrait, bool AlwaysDraws>
void SplitRegionsAt(D d, const RegionRow& row, std::size_t first, std::size_t lanes, const LaneArrays& in,
                    int spanY, const QuarterJumps& jumps)
{
    const std::size_t n = hn::Lanes(d);
    const V x1 = Load(d, in.Bounds), x2 = Load(d, in.Bounds + 1);
    const V mx = hn::ShiftRight<1>(hn::Add(x1, x2));
    V topRight = CellsAt(d, row.Top, x2);
    if (Portrait)
        topRight = TopRights(d, row, first, in.Kept, topRight);
    const V up = CellsAt(d, row.Top, mx);
    // A region's left end is the right end of the one before.
    const V bottomRight = CellsAt(d, row.Bottom, x2);
    const V bottomLeft = FromRegionBefore(d, bottomRight, row.Bottom[in.Bounds[0]]);

    const V ampY = hn::Set(d, std::uint32_t(spanY) * row.Factor);
    const M drawsY = DrawsAt<AlwaysDraws>(d, ampY);
    V state = hn::LoadU(d, in.States);
    state = hn::IfThenElse(drawsY, NextRandomStates(d, state), state);
    const V right = MidValues(d, state, topRight, bottomRight, ampY, drawsY);
    const V width = hn::Sub(x2, x1);
    const V ampX = hn::Mul(width, hn::Set(d, row.Factor));
    const M drawsX = DrawsAt<AlwaysDraws>(d, ampX);
    const V bottomState = NextRandomStates(d, state);
    const V down = MidValues(d, bottomState, bottomLeft, bottomRight, ampX, drawsX);
    state = hn::IfThenElse(drawsX, bottomState, state);

    // Each region's left midpoint is the right one of the region before.
    const V left = FromRegionBefore(d, right, row.Middle[in.Bounds[0]]);
    const V centre = hn::ShiftRight<2>(hn::Add(hn::Add(left, up), hn::Add(right, down)));
    HWY_ALIGN std::uint32_t rights[kMaxLanes], downs[kMaxLanes], centres[kMaxLanes];
    hn::Store(right, d, rights);
    hn::Store(down, d, downs);
    hn::Store(centre, d, centres);

    // None of the lanes is a row's first region.
    const M firstWidth = hn::Eq(width, hn::Set(d, std::uint32_t(jumps.Widths[0])));
    const auto quarterStates = [&](int quarter) {
        const RandomJump &a = jumps.Others[0][quarter], &b = jumps.Others[1][quarter];
        const V multiplier = hn::IfThenElse(firstWidth, hn::Set(d, a.Multiplier), hn::Set(d, b.Multiplier));
        const V increment = hn::IfThenElse(firstWidth, hn::Set(d, a.Increment), hn::Set(d, b.Increment));
        return hn::Add(hn::Mul(state, multiplier), increment);
    };
    hn::StoreInterleaved2(state, quarterStates(0), d, in.UpperStates);
    hn::StoreInterleaved2(quarterStates(1), quarterStates(2), d, in.LowerStates);
    for (std::size_t j = 0; j < lanes && j < n; ++j) {
        const int mid = int((unsigned(in.Bounds[j]) + unsigned(in.Bounds[j + 1])) >> 1);
        row.Middle[in.Bounds[j + 1]] = std::uint8_t(rights[j]);
        row.Bottom[mid] = std::uint8_t(downs[j]);
        row.Middle[mid] = std::uint8_t(centres[j]);
    }
}

template <bool Portrait, bool AlwaysDraws>
void SplitRegionsOf(const RegionRow& row, std::size_t first, std::size_t end, int spanY, const QuarterJumps& jumps,
                    std::uint32_t* upperStates, std::uint32_t* lowerStates)
{
    const D d;
    const LaneArrays arrays{row.Bounds, row.States, Portrait ? row.Kept + 1 : nullptr, upperStates, lowerStates};
    InVectors(d, first, end, arrays, [&](std::size_t region, std::size_t lanes, const LaneArrays& in) {
        SplitRegionsAt<Portrait, AlwaysDraws>(d, row, region, lanes, in, spanY, jumps);
    });
}

// The states of the lanes' regions, the first lane's (first, read from
// memory, sooner than out of the vector) and up to n - 1 after it, from the
// states loaded from the first lane's region on.
V StatesOfRegions(D d, const std::uint32_t* states, V regions, std::uint32_t base)
{
    return hn::TableLookupLanes(hn::LoadU(d, states + base),
                                hn::IndicesFromVec(d, hn::Sub(regions, hn::Set(d, base))));
}

V CellsFrom(D d, const std::uint8_t* row, std::size_t column)
{
    return hn::PromoteTo(d, hn::LoadU(hn::Rebind<std::uint8_t, D>(), row + column));
}

void StoreCells(V cells, std::uint8_t* row, std::size_t column)
{
    hn::StoreU(hn::U8FromU32(cells), hn::Rebind<std::uint8_t, D>(), row + column);
}

// The cells of a vector's columns from column on, and of the columns left
// and right of each. (Three vectors, as SVE's cannot be members of a struct.)
void CellsAround(D d, const std::uint8_t* row, std::size_t column, V& left, V& own, V& right)
{
    left = CellsFrom(d, row, column - 1);
    own = CellsFrom(d, row, column);
    right = CellsFrom(d, row, column + 1);
}

// Kept[i + 1] for each lane's region i, picked as StatesOfRegions does.
V KeptCorners(D d, const std::uint8_t* kept, V regions, std::uint32_t base)
{
    return hn::TableLookupLanes(CellsFrom(d, kept, base + 1),
                                hn::IndicesFromVec(d, hn::Sub(regions, hn::Set(d, base))));
}

// Whether region i reads its top-right corner from the corners kept (see
// RegionRow::Kept).
bool ReadsKeptCorner(const RegionRow& row, std::size_t i)
{
    return ((i + 1) & row.KeptMask) == 0 && i + 1 < row.Regions;
}

// LowestSplitRegions column by column, in two passes over the row. First
// the right midpoints, on the middle row at the regions' ends. Then, at
// each region's middle column (its left end for a portrait region one
// wide), the bottom midpoint and the centre, which read the right
// midpoints of the region and the one before it. A column is a region's
// end where it lies in another region than the column left of it.
template <bool Portrait, bool AlwaysDraws>
void LowestSplitRegionsOf(const RegionRow& row, std::size_t first, std::size_t end)
{
    const D d;
    const std::size_t n = hn::Lanes(d);
    const std::uint32_t* regionOf = row.RegionOfColumn;
    const std::uint32_t ampY = 2 * row.Factor;
    const V amplitudesY = hn::Set(d, ampY);
    const M drawsY = DrawsAt<AlwaysDraws>(d, amplitudesY);
    const std::size_t start = std::size_t(row.Bounds[first]), stop = std::size_t(row.Bounds[end]);
    const auto stateAfterY = [&](std::uint32_t state) { return Draws(ampY) ? NextRandomState(state) : state; };

    // The right midpoints: columns start + 1 .. stop, each region's right end.
    std::size_t column = start + 1;
    for (; column + n <= stop + 1; column += n) {
        const V regions = hn::LoadU(d, regionOf + column - 1);
        const M ends = hn::Ne(hn::LoadU(d, regionOf + column), regions);
        V state = StatesOfRegions(d, row.States, regions, regionOf[column - 1]);
        state = hn::IfThenElse(drawsY, NextRandomStates(d, state), state);
        V topRight = CellsFrom(d, row.Top, column);
        if (Portrait) {
            const V kept = KeptCorners(d, row.Kept, regions, regionOf[column - 1]);
            topRight = hn::IfThenElse(ReadKeptCorners(d, row, regions), kept, topRight);
        }
        const V rights = MidValues(d, state, topRight, CellsFrom(d, row.Bottom, column), amplitudesY, drawsY);
        StoreCells(hn::IfThenElse(ends, rights, CellsFrom(d, row.Middle, column)), row.Middle, column);
    }
    for (; column <= stop; ++column)
        if (regionOf[column] != regionOf[column - 1]) {
            const std::uint32_t i = regionOf[column - 1];
            const std::uint8_t topRight = Portrait && ReadsKeptCorner(row, i) ? row.Kept[i + 1] : row.Top[column];
            row.Middle[column] =
                MidValueFrom<AlwaysDraws>(stateAfterY(row.States[i]), topRight, row.Bottom[column], ampY);
        }

    // The bottom midpoints and centres: columns start .. stop - 1. The next
    // columns' cells are read before these are stored, as in LowestBottoms;
    // of these they read a region's left end only where it keeps its value.
    column = start;
    V middleLeft = hn::Zero(d), middleOwn = hn::Zero(d), middleRight = hn::Zero(d);
    V bottomLeft = hn::Zero(d), bottomOwn = hn::Zero(d), bottomRight = hn::Zero(d);
    if (column + n <= stop) {
        CellsAround(d, row.Middle, column, middleLeft, middleOwn, middleRight);
        CellsAround(d, row.Bottom, column, bottomLeft, bottomOwn, bottomRight);
    }
    for (; column + n <= stop; column += n) {
        const V regions = hn::LoadU(d, regionOf + column);
        // A column inside its region is the middle of one two wide; a
        // portrait region one wide has its middle at its left end.
        const M wide = hn::Eq(regions, hn::LoadU(d, regionOf + column - 1));
        M middles = wide;
        if (Portrait)
            middles = hn::Or(wide, hn::Ne(hn::LoadU(d, regionOf + column + 1), regions));
        V state = StatesOfRegions(d, row.States, regions, regionOf[column]);
        state = hn::IfThenElse(drawsY, NextRandomStates(d, state), state);
        const V ampX = hn::IfThenElse(wide, amplitudesY, hn::Set(d, row.Factor));
        const M drawsX = DrawsAt<AlwaysDraws>(d, ampX);
        state = hn::IfThenElse(drawsX, NextRandomStates(d, state), state);
        const V down = MidValues(d, state, hn::IfThenElse(wide, bottomLeft, bottomOwn), bottomRight, ampX, drawsX);
        const V left = hn::IfThenElse(wide, middleLeft, middleOwn);
        const V up = CellsFrom(d, row.Top, column);
        const V centre = hn::ShiftRight<2>(hn::Add(hn::Add(left, up), hn::Add(middleRight, down)));
        const V bottoms = hn::IfThenElse(middles, down, bottomOwn);
        const V centres = hn::IfThenElse(middles, centre, middleOwn);
        if (column + 2 * n <= stop) {
            CellsAround(d, row.Middle, column + n, middleLeft, middleOwn, middleRight);
            CellsAround(d, row.Bottom, column + n, bottomLeft, bottomOwn, bottomRight);
        }
        StoreCells(bottoms, row.Bottom, column);
        StoreCells(centres, row.Middle, column);
    }
    for (; column < stop; ++column) {
        const bool inside = regionOf[column] == regionOf[column - 1];
        if (!inside && !(Portrait && regionOf[column + 1] != regionOf[column]))
            continue;
        const std::uint32_t ampX = inside ? ampY : row.Factor;
        const std::uint32_t afterY = stateAfterY(row.States[regionOf[column]]);
        const std::size_t x1 = inside ? column - 1 : column;
        const std::uint8_t down = MidValueFrom<AlwaysDraws>(Draws(ampX) ? NextRandomState(afterY) : afterY,
                                                            row.Bottom[x1], row.Bottom[column + 1], ampX);
        row.Middle[column] =
            std::uint8_t((row.Middle[x1] + row.Top[column] + row.Middle[column + 1] + down) >> 2);
        row.Bottom[column] = down;
    }
}

template <bool AlwaysDraws>
void LowestBottomsOf(const RegionRow& row, std::size_t first, std::size_t end)
{
    const D d;
    const std::size_t n = hn::Lanes(d);
    const std::uint32_t* regionOf = row.RegionOfColumn;
    std::uint8_t* cells = row.Bottom;
    const std::uint32_t amplitude = 2 * row.Factor;
    const V amplitudes = hn::Set(d, amplitude);
    const M draws = DrawsAt<AlwaysDraws>(d, amplitudes);
    // The cells between the first region's left end and the last one's
    // right end; a column is a midpoint where it lies in the same region
    // as the column left of it.
    std::size_t column = std::size_t(row.Bounds[first]) + 1;
    const std::size_t stop = std::size_t(row.Bounds[end]);
    V left = hn::Zero(d), own = hn::Zero(d), right = hn::Zero(d);
    if (column + n <= stop)
        CellsAround(d, cells, column, left, own, right);
    for (; column + n <= stop; column += n) {
        const V regions = hn::LoadU(d, regionOf + column);
        const M middles = hn::Eq(regions, hn::LoadU(d, regionOf + column - 1));
        V state = StatesOfRegions(d, row.States, regions, regionOf[column]);
        state = hn::IfThenElse(draws, NextRandomStates(d, state), state);
        const V midpoints = MidValues(d, state, left, right, amplitudes, draws);
        const V written = hn::IfThenElse(middles, midpoints, own);
        // The next cells are read before these are stored: a read of bytes
        // just stored, in part, waits until the store is done. The one it
        // reads of these is a region's end, which keeps its value.
        if (column + 2 * n <= stop)
            CellsAround(d, cells, column + n, left, own, right);
        StoreCells(written, cells, column);
    }
    for (; column < stop; ++column)
        if (regionOf[column] == regionOf[column - 1]) {
            const std::uint32_t state = row.States[regionOf[column]];
            cells[column] = MidValueFrom<AlwaysDraws>(Draws(amplitude) ? NextRandomState(state) : state,
                                                      cells[column - 1], cells[column + 1], amplitude);
        }
}

} // namespace

void SplitRegionsInLanes(const RegionRow& row, std::size_t first, std::size_t end, int spanY,
                         const QuarterJumps& jumps, std::uint32_t* upperStates, std::uint32_t* lowerStates)
{
    if (row.Portrait)
        (row.AlwaysDraws ? SplitRegionsOf<true, true> : SplitRegionsOf<true, false>)(row, first, end, spanY, jumps,
                                                                                   upperStates, lowerStates);
    else
        (row.AlwaysDraws ? SplitRegionsOf<false, true> : SplitRegionsOf<false, false>)(row, first, end, spanY, jumps,
                                                                                     upperStates, lowerStates);
}

void LowestSplitRegionsInLanes(const RegionRow& row, std::size_t first, std::size_t end)
{
    if (row.Portrait)
        (row.AlwaysDraws ? LowestSplitRegionsOf<true, true> : LowestSplitRegionsOf<true, false>)(row, first, end);
    else
        (row.AlwaysDraws ? LowestSplitRegionsOf<false, true> : LowestSplitRegionsOf<false, false>)(row, first, end);
}

void LowestBottomsInLanes(const RegionRow& row, std::size_t first, std::size_t end)
{
    (row.AlwaysDraws ? LowestBottomsOf<true> : LowestBottomsOf<false>)(row, first, end);
}

} // namespace HWY_NAMESPACE
} // namespace fluxel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fluxel {

HWY_EXPORT(SplitRegionsInLanes);
HWY_EXPORT(LowestSplitRegionsInLanes);
HWY_EXPORT(LowestBottomsInLanes);

void SplitRegions(const RegionRow& row, std::size_t first, std::size_t end, int spanY, const QuarterJumps& jumps,
                  std::uint32_t* upperStates, std::uint32_t* lowerStates)
{
    HWY_DYNAMIC_DISPATCH(SplitRegionsInLanes)(row, first, end, spanY, jumps, upperStates, lowerStates);
}

void LowestSplitRegions(const RegionRow& row, std::size_t first, std::size_t end)
{
    HWY_DYNAMIC_DISPATCH(LowestSplitRegionsInLanes)(row, first, end);
}

void LowestBottoms(const RegionRow& row, std::size_t first, std::size_t end)
{
    HWY_DYNAMIC_DISPATCH(LowestBottomsInLanes)(row, first, end);
}

} // namespace fluxel
#endif
