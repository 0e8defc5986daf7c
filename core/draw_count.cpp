/*
 * Counts the random draws a region's subdivision makes, and caches each answer under its spans and
 * its two border flags. compute() adds the region's own draws, then the draws of its quarters, and
 * reaches each quarter through remembered(). So a picture costs one compute() for each distinct
 * key.
 */
#include "draw_count.h"

#include "subdivision.h"

namespace fluxel {

std::uint64_t DrawCount::remembered(int xspan, int yspan, bool atLeft, bool atTop)
{
    // A region at most one cell each way has no midpoints, so it draws nothing; this is also what
    // ends the recursion, and these answers are never stored.
    if (xspan <= 1 && yspan <= 1)
        return 0;
    // The key layout is xspan from bit 33, yspan in bits 2 to 32, then atLeft and atTop; for
    // example xspan 3, yspan 5, left border only gives 3<<33 | 20 | 2.
    const std::uint64_t key = std::uint64_t(xspan) << 33 | std::uint64_t(yspan) << 2 | atLeft << 1 | atTop;
    if (const auto known = counts_.find(key); known != counts_.end())
        return known->second;
    // compute() recurses through remembered() and may insert other keys, so this answer is stored
    // only after it returns.
    const std::uint64_t count = compute(xspan, yspan, atLeft, atTop);
    counts_.emplace(key, count);
    return count;
}

std::uint64_t DrawCount::compute(int xspan, int yspan, bool atLeft, bool atTop)
{
    const std::uint32_t ampY = std::uint32_t(yspan) * factor_, ampX = std::uint32_t(xspan) * factor_;
    // The lower and right parts take the odd cell: xspan 5 gives left 2 and right 3.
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

} // namespace fluxel
