#include "generator.h"

#include "helper_thread.h"

#include <array>
#include <utility>

namespace fluxel {

namespace {

int Middle(int low, int high)
{
    // Halved unsigned, as the sum of two large coordinates may pass INT_MAX.
    return int((unsigned(low) + unsigned(high)) >> 1);
}

// The recursive subdivision, with the map addressed through raw rows and
// the calls for regions that would return at once left out: those are
// three quarters of all calls.
//
// With FrozenRow set, the bottom midpoints on row frozenRow are taken as
// already written (their draws are still made): another thread reads that
// row meanwhile.
template <bool Portrait, bool FrozenRow = false>
class Subdivision {
public:
    Subdivision(HeightMap& map, RandomSource& random, std::int32_t factor, int frozenRow = -1)
        : cells_(map.Cells.data()), width_(std::size_t(map.Width)), random_(random), factor_(std::uint32_t(factor)),
          frozenRow_(frozenRow)
    {
    }

    // Regions up to this span take unrolled code: they are most of the
    // calls, and with their spans known at compile time every split test
    // folds away.
    static constexpr int kUnrolledSpan = 3;

    // Kept apart from the recursion so that the test for a small region is
    // made inline at the call, not after a call.
    [[gnu::always_inline]] void Visit(int x1, int x2, int y1, int y2)
    {
        const int xspan = x2 - x1, yspan = y2 - y1;
        if (xspan <= kUnrolledSpan && yspan <= kUnrolledSpan)
            VisitUnrolled(x1, y1, xspan * (kUnrolledSpan + 1) + yspan,
                          std::make_integer_sequence<int, (kUnrolledSpan + 1) * (kUnrolledSpan + 1)>{});
        else
            Subdivide(x1, x2, y1, y2);
    }

    void Subdivide(int x1, int x2, int y1, int y2)
    {
        const int mx = Middle(x1, x2), my = Middle(y1, y2);
        if (Midpoints(x1, x2, y1, y2, mx, my))
            VisitQuarters(x1, x2, y1, y2, mx, my);
    }

    template <int... Shapes>
    [[gnu::always_inline]] void VisitUnrolled(int x1, int y1, int shape, std::integer_sequence<int, Shapes...>)
    {
        ((shape == Shapes ? SubdivideUnrolled<Shapes / (kUnrolledSpan + 1), Shapes % (kUnrolledSpan + 1)>(x1, y1)
                          : void()),
         ...);
    }

    template <int XSpan, int YSpan>
    [[gnu::always_inline]] void SubdivideUnrolled(int x1, int y1)
    {
        if constexpr (XSpan > 1 || YSpan > 1) {
            constexpr int left = XSpan / 2, upper = YSpan / 2;
            const int mx = x1 + left, my = y1 + upper;
            if (Midpoints(x1, x1 + XSpan, y1, y1 + YSpan, mx, my)) {
                if constexpr (upper > 0) {
                    SubdivideUnrolled<left, upper>(x1, y1);
                    SubdivideUnrolled<XSpan - left, upper>(mx, y1);
                }
                SubdivideUnrolled<left, YSpan - upper>(x1, my);
                SubdivideUnrolled<XSpan - left, YSpan - upper>(mx, my);
            }
        }
    }

    // Writes the region's own midpoints and centre; false when it is not
    // split across, and so has no quarters to visit.
    [[gnu::always_inline]] bool Midpoints(int x1, int x2, int y1, int y2, int mx, int my)
    {
        std::uint8_t* top = row(y1);
        std::uint8_t* middle = row(my);
        std::uint8_t* bottom = row(y2);
        const std::uint8_t tl = top[x1], tr = top[x2], bl = bottom[x1], br = bottom[x2];
        const std::uint32_t ampY = std::uint32_t(y2 - y1) * factor_;
        const std::uint32_t ampX = std::uint32_t(x2 - x1) * factor_;
        const bool splitY = y1 < my;
        const bool splitX = Portrait ? x2 > mx : x1 < mx;

        std::uint8_t left = 0, up = 0, right = 0;
        if (x1 > 0)
            left = middle[x1];
        else if (splitY)
            left = middle[x1] = MidValue(random_, tl, bl, ampY);
        if (y1 > 0)
            up = top[mx];
        else if (splitX)
            up = top[mx] = MidValue(random_, tl, tr, ampX);
        // The right and bottom midpoints' states both come straight from
        // the state before them: at high factors the draws are most of the
        // work, and so the second need not wait for the first.
        const std::uint32_t before = random_.GeneratorState;
        const std::uint32_t afterOne = NextRandomState(before), afterTwo = SecondRandomState(before);
        const bool rightDraws = splitY && Draws(ampY);
        if (splitY)
            right = middle[x2] = MidValueFrom(afterOne, tr, br, ampY);
        const std::uint32_t afterRight = rightDraws ? afterOne : before;
        if (!splitX) {
            random_.GeneratorState = afterRight;
            return false;
        }
        const std::uint32_t bottomState = rightDraws ? afterTwo : afterOne;
        std::uint8_t down;
        if (FrozenRow && y2 == frozenRow_)
            down = bottom[mx];
        else
            down = bottom[mx] = MidValueFrom(bottomState, bl, br, ampX);
        random_.GeneratorState = Draws(ampX) ? bottomState : afterRight;
        if (splitY)
            middle[mx] = std::uint8_t((left + up + right + down) >> 2);
        return true;
    }

    void VisitQuarters(int x1, int x2, int y1, int y2, int mx, int my)
    {
        if (y1 < my) {
            Visit(x1, mx, y1, my);
            Visit(mx, x2, y1, my);
        }
        VisitLowerQuarters(x1, x2, y2, mx, my);
    }

    void VisitLowerQuarters(int x1, int x2, int y2, int mx, int my)
    {
        Visit(x1, mx, my, y2);
        Visit(mx, x2, my, y2);
    }

private:
    std::uint8_t* row(int y) const { return cells_ + std::size_t(y) * width_; }

    std::uint8_t* cells_;
    std::size_t width_;
    RandomSource& random_;
    std::uint32_t factor_;
    int frozenRow_;
};

// The draws a landscape region makes before its bottom midpoint: the left one
// (on the picture's left border only), the top one (on its top border only)
// and the right one.
std::uint64_t DrawsBeforeBottom(bool atLeft, bool atTop, bool splitX, bool splitY, std::uint32_t ampX,
                                std::uint32_t ampY)
{
    return (atLeft && splitY && Draws(ampY)) + (atTop && splitX && Draws(ampX)) + (splitY && Draws(ampY));
}

// How many draws the subdivision of a region makes. That depends only on
// its spans, on whether it touches the picture's left or top border, and on
// the factor, so a few hundred remembered answers serve a whole picture.
class DrawCount {
public:
    explicit DrawCount(std::int32_t factor) : factor_(std::uint32_t(factor)) {}

    std::uint64_t Of(int x1, int x2, int y1, int y2) { return Count(x2 - x1, y2 - y1, x1 == 0, y1 == 0); }

private:
    // Landscape splitting; the halves are only used for landscape pictures.
    std::uint64_t Count(int xspan, int yspan, bool atLeft, bool atTop)
    {
        if (xspan <= 1 && yspan <= 1)
            return 0;
        const std::uint64_t key = std::uint64_t(xspan) << 33 | std::uint64_t(yspan) << 2 | atLeft << 1 | atTop;
        std::size_t slot = std::size_t(key * 0x9E3779B97F4A7C15u >> 52) % kSlots;
        for (std::size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) % kSlots) {
            if (keys_[slot] == key)
                return counts_[slot];
            if (keys_[slot] == 0) {
                const std::uint64_t count = Compute(xspan, yspan, atLeft, atTop);
                keys_[slot] = key;
                counts_[slot] = count;
                return count;
            }
        }
        return Compute(xspan, yspan, atLeft, atTop);
    }

    std::uint64_t Compute(int xspan, int yspan, bool atLeft, bool atTop)
    {
        const std::uint32_t ampY = std::uint32_t(yspan) * factor_, ampX = std::uint32_t(xspan) * factor_;
        const int left = xspan / 2, right = xspan - left, upper = yspan / 2, lower = yspan - upper;
        const bool splitY = upper > 0, splitX = left > 0;
        std::uint64_t count = DrawsBeforeBottom(atLeft, atTop, splitX, splitY, ampX, ampY);
        if (!splitX)
            return count;
        count += Draws(ampX);
        if (splitY)
            count += Count(left, upper, atLeft, atTop) + Count(right, upper, false, atTop);
        return count + Count(left, lower, atLeft, atTop && !splitY) + Count(right, lower, false, atTop && !splitY);
    }

    static constexpr std::size_t kSlots = 2048;
    std::uint32_t factor_;
    std::array<std::uint64_t, kSlots> keys_{};
    std::array<std::uint64_t, kSlots> counts_{};
};

// Writes the bottom row of a landscape region exactly as its subdivision
// would, visiting only the regions along that row and jumping the random
// state over the draws of the others. Along a landscape region's bottom row
// every cell is written once, by one bottom midpoint.
class BottomRowWalk {
public:
    BottomRowWalk(HeightMap& map, std::int32_t factor, DrawCount& counts)
        : map_(map), factor_(std::uint32_t(factor)), counts_(counts)
    {
    }

    void Walk(int x1, int x2, int y1, int y2, RandomSource random)
    {
        if (x2 - x1 <= 1 && y2 - y1 <= 1)
            return;
        const int mx = Middle(x1, x2), my = Middle(y1, y2);
        const std::uint32_t ampY = std::uint32_t(y2 - y1) * factor_, ampX = std::uint32_t(x2 - x1) * factor_;
        const bool splitY = y1 < my, splitX = x1 < mx;
        if (!splitX)
            return;
        AdvanceRandom(random, DrawsBeforeBottom(x1 == 0, y1 == 0, splitX, splitY, ampX, ampY));
        std::uint8_t* bottom = map_.Cells.data() + std::size_t(y2) * std::size_t(map_.Width);
        bottom[mx] = MidValue(random, bottom[x1], bottom[x2], ampX);
        if (splitY)
            AdvanceRandom(random, counts_.Of(x1, mx, y1, my) + counts_.Of(mx, x2, y1, my));
        Walk(x1, mx, my, y2, random);
        AdvanceRandom(random, counts_.Of(x1, mx, my, y2));
        Walk(mx, x2, my, y2, random);
    }

private:
    HeightMap& map_;
    std::uint32_t factor_;
    DrawCount& counts_;
};

// Large landscape pictures: the whole picture's own midpoints first, then
// the row between its upper and lower quarters, written ahead by a walk
// along it; then the upper half on the helper thread and the lower half
// here, each from the random state that the draws before it leave.
// Portrait pictures stay on one thread: there a region two cells wide writes
// its bottom midpoint over a corner already on that row, so the row is not
// written once and cannot be written ahead.
void SubdivideInHalves(HeightMap& map, RandomSource& random, std::int32_t factor)
{
    const int x1 = 0, x2 = map.Width - 1, y1 = 0, y2 = map.Height - 1;
    const int mx = Middle(x1, x2), my = Middle(y1, y2);
    Subdivision<false>(map, random, factor).Midpoints(x1, x2, y1, y2, mx, my);

    DrawCount counts(factor);
    const std::uint64_t upperLeftDraws = counts.Of(x1, mx, y1, my);
    BottomRowWalk walk(map, factor, counts);
    RandomSource upperRight = random;
    AdvanceRandom(upperRight, upperLeftDraws);
    walk.Walk(x1, mx, y1, my, random);
    walk.Walk(mx, x2, y1, my, upperRight);

    const RandomSource upperStart = random;
    RunBesideCaller(
        [&] {
            // Drawn from a copy on this thread's own stack: the caller's state
            // beside it would share a cache line that both threads write.
            RandomSource upperRandom = upperStart;
            Subdivision<false, true> upper(map, upperRandom, factor, my);
            upper.Visit(x1, mx, y1, my);
            upper.Visit(mx, x2, y1, my);
        },
        [&] {
            AdvanceRandom(random, upperLeftDraws + counts.Of(mx, x2, y1, my));
            Subdivision<false>(map, random, factor).VisitLowerQuarters(x1, x2, y2, mx, my);
        });
}

// Below this many pixels handing half the picture to another thread saves
// nothing (at 600x588 it halves the time at high factors)...
constexpr long long kHalvesFromPixels = 1 << 16;
// ...and below this many it does not pay for starting that thread: a
// one-off small picture, as from the command line, is made on one.
constexpr long long kHelperStartFromPixels = 1 << 20;

std::uint8_t CornerValue(RandomSource& random)
{
    return std::uint8_t(RandomBelow(random, 255) + 1);
}

} // namespace

void GenerateMap(HeightMap& map, RandomSource& random, std::int32_t Factor, bool Portrait)
{
    const int right = map.Width - 1, bottom = map.Height - 1;
    map.at(0, 0) = CornerValue(random);
    map.at(right, 0) = CornerValue(random);
    map.at(0, bottom) = CornerValue(random);
    map.at(right, bottom) = CornerValue(random);

    // Drawing from a local copy lets the compiler keep the state in a register.
    RandomSource local = random;
    const long long pixels = (long long)(map.Width) * map.Height;
    const bool inHalves = bottom >= 2 && right >= 2 && pixels >= kHalvesFromPixels &&
                          (pixels >= kHelperStartFromPixels ? HelperThread::Shared() : HelperThread::Running());
    if (Portrait)
        Subdivision<true>(map, local, Factor).Visit(0, right, 0, bottom);
    else if (inHalves)
        SubdivideInHalves(map, local, Factor);
    else
        Subdivision<false>(map, local, Factor).Visit(0, right, 0, bottom);
    random = local;
}

} // namespace fluxel
