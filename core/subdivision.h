#pragma once

// The plain recursion's order of draws: a region's own midpoints, then its
// four quarters depth first. The faster ways of making a picture (level by
// level, in bands) start each region from the state this order reaches it
// with, and write its midpoints with RegionMidpoints, so the maps agree.

#include "generator.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace fluxel {

inline int Middle(int low, int high)
{
    // Halved unsigned, as the sum of two large coordinates may pass INT_MAX.
    return int((unsigned(low) + unsigned(high)) >> 1);
}

// Whether a region is split across: portrait pictures split regions one
// cell wide too, into one of no width and one of one.
constexpr bool SplitsAcross(bool portrait, int x1, int x2, int mx)
{
    return portrait ? x2 > mx : x1 < mx;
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

// Writes a region's own midpoints and centre, drawing from state; false
// when it is not split across, and so has no quarters to visit.
// With AlwaysDraws, the factor is known to make every midpoint draw, so the
// test is left out. With Seamless set, the map is the grid of a seamless
// picture (see Tiling). With OwnRow set, the bottom midpoints on row
// grid.ownRow are read and written in a row of the caller's instead of the
// map's: another thread reads that row of the map meanwhile.
template <bool Portrait, bool AlwaysDraws, bool Seamless, bool OwnRow>
[[gnu::always_inline]] inline bool RegionMidpoints(const Grid& g, int x1, int x2, int y1, int y2, int mx, int my,
                                                   std::uint32_t& state)
{
    const auto drawsHere = [](std::uint32_t c) { return AlwaysDraws || Draws(c); };
    std::uint8_t* top = g.row(y1);
    std::uint8_t* middle = g.row(my);
    std::uint8_t* bottom = OwnRow ? g.bottomRow(y2) : g.row(y2);
    const std::uint8_t tl = top[x1], tr = top[x2], bl = bottom[x1], br = bottom[x2];
    const std::uint32_t ampY = std::uint32_t(y2 - y1) * g.factor;
    const std::uint32_t ampX = std::uint32_t(x2 - x1) * g.factor;
    const bool splitY = y1 < my;
    const bool splitX = SplitsAcross(Portrait, x1, x2, mx);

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
    // The right and bottom midpoints' states both come straight from the
    // state before them: at high factors the draws are most of the work,
    // and so the second need not wait for the first.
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

// The recursive subdivision, with the map addressed through raw rows and
// the calls for regions that would return at once left out: those are
// three quarters of all calls. The random state goes from call to call as
// a value, so that it stays in a register too. The flags are
// RegionMidpoints's.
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
        std::uint32_t state = random_.GeneratorState;
        const bool split = midpoints(grid_, x1, x2, y1, y2, mx, my, state);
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
    // compile time for a few per cent of their generation time.
#ifdef FLUXEL_INSTRUMENTED
    static constexpr int kUnrolledSpan = 2;
#else
    static constexpr int kUnrolledSpan = Seamless ? 2 : 4;
#endif

    static bool midpoints(const Grid& g, int x1, int x2, int y1, int y2, int mx, int my, std::uint32_t& state)
    {
        return RegionMidpoints<Portrait, AlwaysDraws, Seamless, OwnRow>(g, x1, x2, y1, y2, mx, my, state);
    }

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

    [[gnu::always_inline]] void visitQuarters(const Grid& g, int x1, int x2, int y1, int y2, int mx, int my,
                                              std::uint32_t& state) const
    {
        if (y1 < my) {
            visit(g, x1, mx, y1, my, state);
            visit(g, mx, x2, y1, my, state);
        }
        visit(g, x1, mx, my, y2, state);
        visit(g, mx, x2, my, y2, state);
    }

    Grid grid_;
    RandomSource& random_;
};

} // namespace fluxel
