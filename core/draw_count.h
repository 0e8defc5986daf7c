#pragma once

// How many draws a region's subdivision makes, so that a thread can start a
// region from the state the plain recursion reaches it with, without making
// the draws before it.

#include "generator.h"

#include <cstdint>
#include <unordered_map>

namespace fluxel {

// The draws a region makes before its bottom midpoint: the left one (on the
// picture's left border only), the top one (on its top border only) and the
// right one.
constexpr std::uint64_t DrawsBeforeBottom(bool atLeft, bool atTop, bool splitX, bool splitY, std::uint32_t ampX,
                                          std::uint32_t ampY)
{
    return (atLeft && splitY && Draws(ampY)) + (atTop && splitX && Draws(ampX)) + (splitY && Draws(ampY));
}

// How many draws the subdivision of a region makes. That depends only on
// its spans, on whether it touches the picture's left or top border, and on
// the factor, so a few hundred remembered answers serve a whole picture.
class DrawCount {
public:
    DrawCount(std::int32_t factor, bool portrait) : factor_(std::uint32_t(factor)), portrait_(portrait) {}

    std::uint64_t of(int x1, int x2, int y1, int y2) { return remembered(x2 - x1, y2 - y1, x1 == 0, y1 == 0); }

private:
    std::uint64_t remembered(int xspan, int yspan, bool atLeft, bool atTop);
    std::uint64_t compute(int xspan, int yspan, bool atLeft, bool atTop);

    std::uint32_t factor_;
    bool portrait_;
    std::unordered_map<std::uint64_t, std::uint64_t> counts_;
};

} // namespace fluxel
