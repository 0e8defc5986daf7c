#include "generator.h"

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
template <bool Portrait>
class Subdivision {
public:
    Subdivision(HeightMap& map, RandomSource& random, std::int32_t factor)
        : cells_(map.Cells.data()), width_(std::size_t(map.Width)), random_(random), factor_(std::uint32_t(factor))
    {
    }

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

private:
    // Regions up to this span take unrolled code: they are most of the
    // calls, and with their spans known at compile time every split test
    // folds away.
    static constexpr int kUnrolledSpan = 3;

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
        if (splitY)
            right = middle[x2] = MidValue(random_, tr, br, ampY);
        if (!splitX)
            return false;
        const std::uint8_t down = bottom[mx] = MidValue(random_, bl, br, ampX);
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
        Visit(x1, mx, my, y2);
        Visit(mx, x2, my, y2);
    }

    std::uint8_t* row(int y) const { return cells_ + std::size_t(y) * width_; }

    std::uint8_t* cells_;
    std::size_t width_;
    RandomSource& random_;
    std::uint32_t factor_;
};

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
    if (Portrait)
        Subdivision<true>(map, local, Factor).Visit(0, right, 0, bottom);
    else
        Subdivision<false>(map, local, Factor).Visit(0, right, 0, bottom);
    random = local;
}

} // namespace fluxel
