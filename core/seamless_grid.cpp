// A seamless picture is cut from a grid one cell wider and higher, whose
// last column and row stand for the first ones again (see Tiling).

#include "fill_ways.h"
#include "subdivision.h"

#include <algorithm>

namespace fluxel {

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

void CutSeamlessPicture(const HeightMap& grid, HeightMap& picture)
{
    const int cutX = SeamlessCut(picture.Width), cutY = SeamlessCut(picture.Height);
    for (int y = 0; y < picture.Height; ++y) {
        const std::uint8_t* from = grid.row((y + cutY) % picture.Height);
        std::uint8_t* to = &picture.at(0, y);
        std::copy(from + cutX, from + picture.Width, to);
        std::copy_n(from, cutX, to + (picture.Width - cutX));
    }
}

} // namespace fluxel
