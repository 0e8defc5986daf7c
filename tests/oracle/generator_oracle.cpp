/*
 * Fills a height map by recursive midpoint subdivision. The corners get random values, then each
 * square's edge midpoints take their two corners' average plus a random offset scaled by span
 * times Factor, and the centre takes the mean of the four midpoints before the quarters recurse.
 * Neighbouring squares share edges, so an inner edge midpoint is written once and read by the
 * square beyond it. The seamless form fills a grid one cell larger with its opposite edges tied,
 * then cuts the picture out with a wrapped shift.
 */
#include "generator_oracle.h"

namespace fluxel::oracle {

namespace {

// The result always lies in 1..255. The offset is r - q, with r drawn below h = c/2 and q = h/2.
// For example, a = 10, b = 20, c = 8 and r = 3 give v = 15, s = 18 and a result of 16. A sum below
// q returns 1, a value above 255 wraps modulo 256, and a wrapped 0 becomes 1.
std::uint8_t PlainMidValue(RandomSource& random, std::uint8_t a, std::uint8_t b, std::uint32_t c)
{
    const std::uint32_t h = c >> 1;
    std::uint32_t v = (std::uint32_t{a} + b) >> 1;
    if (h > 1) {
        const std::uint32_t r = RandomBelow(random, h);
        const std::uint32_t s = v + r;
        const std::uint32_t q = h >> 1;
        if (s < q)
            return 1;
        v = s - q;
    }
    v = v & 255;
    if (v == 0)
        return 1;
    return static_cast<std::uint8_t>(v);
}

struct Subdivision {
    HeightMap& map;
    RandomSource& random;
    std::int32_t Factor;
    bool Portrait;
    bool Seamless;

    // The unsigned product wraps instead of overflowing.
    std::uint32_t amplitude(std::int32_t span) const
    {
        return std::uint32_t(span) * std::uint32_t(Factor);
    }

    void Subdivide(std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2)
    {
        if (x2 - x1 <= 1 && y2 - y1 <= 1)
            return;
        // The sum is taken unsigned so that large coordinates cannot overflow an int.
        const auto mx = std::int32_t((std::uint32_t(x1) + std::uint32_t(x2)) >> 1);
        const auto my = std::int32_t((std::uint32_t(y1) + std::uint32_t(y2)) >> 1);
        const std::uint8_t tl = map.at(x1, y1), tr = map.at(x2, y1);
        const std::uint8_t bl = map.at(x1, y2), br = map.at(x2, y2);
        const std::uint32_t ampY = amplitude(y2 - y1);
        const std::uint32_t ampX = amplitude(x2 - x1);
        const bool splitY = y1 < my;
        // With a one-column span, mx equals x1, so Portrait counts the square as split and
        // landscape does not.
        const bool splitX = Portrait ? x2 > mx : x1 < mx;

        const int lastX = map.Width - 1, lastY = map.Height - 1;

        std::uint8_t left = 0, top = 0, right = 0;
        // Past the left border, this midpoint was already written as the right midpoint of the
        // square to the left, because left halves are subdivided before right halves.
        if (x1 > 0) {
            left = map.at(x1, my);
        } else if (splitY) {
            left = map.at(x1, my) = PlainMidValue(random, tl, bl, ampY);
            // Column lastX stands for column 0 again, so it takes the same value.
            if (Seamless)
                map.at(lastX, my) = left;
        }
        if (y1 > 0) {
            top = map.at(mx, y1);
        } else if (splitX) {
            top = map.at(mx, y1) = PlainMidValue(random, tl, tr, ampX);
            if (Seamless)
                map.at(mx, lastY) = top;
        }
        if (splitY) {
            right = PlainMidValue(random, tr, br, ampY);
            // The draw is still made so that the random stream advances exactly as in the plain
            // case. On the wrapped last column, the value already copied from column 0 wins.
            if (Seamless && x2 == lastX)
                right = map.at(x2, my);
            else
                map.at(x2, my) = right;
        }
        if (!splitX)
            return;
        std::uint8_t bottom = PlainMidValue(random, bl, br, ampX);
        if (Seamless && y2 == lastY)
            bottom = map.at(mx, y2);
        else
            map.at(mx, y2) = bottom;
        if (splitY) {
            // The sum of the four midpoints is at most 1020, so dividing by four keeps it a byte.
            map.at(mx, my) = std::uint8_t((left + top + right + bottom) >> 2);
            Subdivide(x1, mx, y1, my);
            Subdivide(mx, x2, y1, my);
        }
        // Without a vertical split, my equals y1, so these two calls cover the whole height.
        Subdivide(x1, mx, my, y2);
        Subdivide(mx, x2, my, y2);
    }
};

std::uint8_t CornerValue(RandomSource& random)
{
    // Adds one to the draw, so a draw of 0 gives 1.
    return std::uint8_t(RandomBelow(random, 255) + 1);
}

// Seamless: the four corners take the first corner's value.
void FillGrid(HeightMap& grid, RandomSource& random, std::int32_t Factor, bool Portrait, bool Seamless)
{
    const int right = grid.Width - 1, bottom = grid.Height - 1;
    // All four corners are drawn even when seamless, so the random stream is consumed the same way
    // in both modes.
    grid.at(0, 0) = CornerValue(random);
    grid.at(right, 0) = CornerValue(random);
    grid.at(0, bottom) = CornerValue(random);
    grid.at(right, bottom) = CornerValue(random);
    if (Seamless)
        grid.at(right, 0) = grid.at(0, bottom) = grid.at(right, bottom) = grid.at(0, 0);
    Subdivision{grid, random, Factor, Portrait, Seamless}.Subdivide(0, right, 0, bottom);
}

} // namespace

void GenerateMap(HeightMap& map, RandomSource& random, std::int32_t Factor, bool Portrait, Tiling tiling)
{
    if (tiling == Tiling::Plain) {
        FillGrid(map, random, Factor, Portrait, false);
        return;
    }
    // On a grid one column and one row larger, whose last column and row
    // stand for the first ones again: a torus, from which the picture is cut.
    HeightMap grid(map.Width + 1, map.Height + 1);
    FillGrid(grid, random, Factor, Portrait, true);
    const int cutX = SeamlessCut(map.Width), cutY = SeamlessCut(map.Height);
    for (int y = 0; y < map.Height; ++y)
        for (int x = 0; x < map.Width; ++x)
            map.at(x, y) = grid.at((x + cutX) % map.Width, (y + cutY) % map.Height);
}

} // namespace fluxel::oracle
